// Windows opened by name in the real window program under Xvfb: a request's `show` sent over the real IPC
// opens the View menu with its Font submenu, seen in the main window's access dump, and (in the test mode)
// the tray panel's window.

#include <sstream>
#include <thread>

#include "app/window/base/window_namespace.hpp"
#include "app/window/main/start/tests/window_program_fixture.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "ipc/client.hpp"
#include "testing/file_text.hpp"

namespace kzo::window::start_testing {
namespace {

using namespace std::chrono_literals;
using kzo::testing::eventually;

TEST_F(WindowProgram, ANamedMenuAndTheTrayPanelOpenOnRequest) {
    auto program = start();
    ASSERT_TRUE(program) << program.error();
    ASSERT_TRUE(wait_for_window()) << program->log();
    ASSERT_TRUE(wait_for_endpoint(static_cast<std::uint32_t>(program->pid()))) << program->log();
    const auto show = [&](std::string name) { send_show(data / "ipc.json", std::move(name)); };
    const std::filesystem::path main_dump = dump / "main.access.txt";
    show("menu:3:font");
    EXPECT_TRUE(eventually(
        [&] {
            const std::string d = kzo::testing::read_file(main_dump);
            return d.find("menu-item \"View Alt+V\" expanded") != std::string::npos &&
                   d.find("menu-item \"Font\" expanded has-popup") != std::string::npos;
        },
        30s, 100ms))
        << kzo::testing::read_file(main_dump);

    EXPECT_TRUE(windows_titled("Downloads in progress").empty());
    show("tray-panel");
    EXPECT_TRUE(wait_for_window("Downloads in progress", true, 30s)) << program->log();
    // A name in another letter case is no name.
    show("Menu:1");
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(kzo::testing::read_file(main_dump).find("menu-item \"File Alt+F\" expanded"),
              std::string::npos);
    exit_program(*program);
}

// With the crash-test switch on, a hidden stall hides the window first and then holds the window thread
// still; another name brings the window back.
TEST_F(WindowProgram, AHiddenCrashTestHidesTheWindowThenStallsIt) {
    auto program = start({}, {"KZO_CRASH_TEST=1"});
    ASSERT_TRUE(program) << program.error();
    ASSERT_TRUE(wait_for_window(kTitle, true)) << program->log();
    ASSERT_TRUE(wait_for_endpoint(static_cast<std::uint32_t>(program->pid()))) << program->log();
    send_show(data / "ipc.json", "crash-test:hidden-stall:1");
    EXPECT_TRUE(wait_for_log("crash test: hidden-stall:1", 30s)) << log_text();
    EXPECT_TRUE(eventually([&] { return windows_titled(kTitle, true).empty(); }, 30s, 100ms))
        << "hidden to the tray first";
    EXPECT_TRUE(wait_for_log("crash test: the window thread waits 1 s, running nothing", 30s)) << log_text();
    send_show(data / "ipc.json", "about");
    EXPECT_TRUE(wait_for_window(kTitle, true, 30s)) << "brought back by the next name";
    exit_program(*program);
}

}  // namespace
}  // namespace kzo::window::start_testing
