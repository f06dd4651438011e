// Find file in the real window program under Xvfb: Ctrl+F in the main window opens the "Find file" window,
// what the user types there and Enter close it and select the matching download in the list; a download
// the browser asks to see is selected too.

#include <algorithm>

#include "app/window/base/window_namespace.hpp"
#include "app/window/main/start/tests/window_program_fixture.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "ipc/client.hpp"

namespace kzo::window::start_testing {
namespace {

using namespace std::chrono_literals;
using kzo::testing::eventually;

TEST_F(WindowProgram, FindFileSelectsTheDownloadTypedInItsWindow) {
    auto program = start();
    ASSERT_TRUE(program) << program.error();
    ASSERT_TRUE(wait_for_window()) << program->log();
    ASSERT_TRUE(wait_for_endpoint(static_cast<std::uint32_t>(program->pid()))) << program->log();
    add_later("http://127.0.0.1:9/alpha.bin");
    add_later("http://127.0.0.1:9/yearly-report.pdf");
    ASSERT_TRUE(eventually([&] { return !line_with(access(), "yearly-report.pdf").empty(); }, 30s, 100ms))
        << access();
    EXPECT_EQ(line_with(access(), "yearly-report.pdf").find(" selected"), std::string::npos);

    const std::string main_id = windows_titled(kTitle).front();
    ASSERT_TRUE(display->run("xdotool", {"windowactivate", "--sync", main_id}));
    ASSERT_TRUE(display->run("xdotool", {"key", "--clearmodifiers", "ctrl+f"}));
    ASSERT_TRUE(wait_for_window("Find file", true, 30s)) << program->log();
    ASSERT_TRUE(eventually([&] { return access("find").find("Find file") != std::string::npos; }, 30s));
    EXPECT_NE(access("find").find("check-box \"File name or part of the name\" checked"), std::string::npos)
        << access("find");

    const std::string find_id = windows_titled("Find file", true).front();
    ASSERT_TRUE(display->run("xdotool", {"windowactivate", "--sync", find_id}));
    ASSERT_TRUE(eventually(
        [&] { return access("find").find("text-input \"Find\" focused") != std::string::npos; }, 30s, 100ms))
        << access("find");
    ASSERT_TRUE(display->run("xdotool", {"type", "--delay", "40", "report"}));
    ASSERT_TRUE(
        eventually([&] { return access("find").find("value=\"report\"") != std::string::npos; }, 30s, 100ms))
        << access("find");
    ASSERT_TRUE(display->run("xdotool", {"key", "Return"}));

    EXPECT_TRUE(eventually([&] { return windows_titled("Find file", true).empty(); }, 30s, 100ms))
        << "Find closes the window";
    EXPECT_TRUE(eventually(
        [&] { return line_with(access(), "yearly-report.pdf").find(" selected") != std::string::npos; }, 30s,
        100ms))
        << access();
    EXPECT_EQ(line_with(access(), "alpha.bin").find(" selected"), std::string::npos);
    exit_program(*program);
}

// The browser asks the real window program to show a download it handed over (the request its host sends):
// the main window selects that download's row, and an address no download has changes nothing.
TEST_F(WindowProgram, TheDownloadTheBrowserAsksForIsSelected) {
    auto program = start();
    ASSERT_TRUE(program) << program.error();
    ASSERT_TRUE(wait_for_window()) << program->log();
    ASSERT_TRUE(wait_for_endpoint(static_cast<std::uint32_t>(program->pid()))) << program->log();
    add_later("http://127.0.0.1:9/alpha.bin");
    add_later("http://127.0.0.1:9/handed-over.zip");
    ASSERT_TRUE(eventually([&] { return !line_with(access(), "handed-over.zip").empty(); }, 30s, 100ms))
        << access();
    const auto ask_to_see = [&](std::string address) {
        ipc::IpcRequest request;
        request.show_download = std::move(address);
        ipc::ClientOptions options;
        options.endpoint_file = data / "ipc.json";
        auto answer = ipc::send_ipc_request(request, std::nullopt, options);
        EXPECT_TRUE(answer) << (answer ? "" : answer.error().text);
    };
    ask_to_see("http://127.0.0.1:9/nowhere.bin");
    ask_to_see("http://127.0.0.1:9/handed-over.zip");
    EXPECT_TRUE(eventually(
        [&] { return line_with(access(), "handed-over.zip").find(" selected") != std::string::npos; }, 30s,
        100ms))
        << access();
    EXPECT_EQ(line_with(access(), "alpha.bin").find(" selected"), std::string::npos);
    exit_program(*program);
}

}  // namespace
}  // namespace kzo::window::start_testing
