// The real window program handing a finished download's file to the desktop: the row chosen with the
// mouse, Enter opens it, and the desktop's opener (a stand-in on the program's PATH) is given the file.

#include <fstream>
#include <thread>

#include "app/window/base/window_namespace.hpp"
#include "app/window/main/start/tests/window_program_fixture.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "model/list_file.hpp"

namespace kzo::window::start_testing {
namespace {

using namespace std::chrono_literals;
using kzo::testing::eventually;

TEST_F(WindowProgram, EnterOnAFinishedDownloadOpensItsFile) {
    const std::filesystem::path file = downloads / "open me.txt";
    ASSERT_TRUE(platform::write_text_file(file, "finished"));
    const std::filesystem::path bin = home.path() / "bin", got = home.path() / "opened.txt";
    std::filesystem::create_directories(bin);
    std::ofstream(bin / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << got.string() << "'\n";
    std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);

    ASSERT_NO_FATAL_FAILURE(write_list(data, model::default_settings(), {finished_download(1, file)}));

    auto program = start({}, {"PATH=" + bin.string() + ":/usr/bin:/bin"});
    ASSERT_TRUE(program) << program.error();
    ASSERT_TRUE(wait_for_window(kTitle, true)) << program->log();
    ASSERT_TRUE(wait_for_log("first frame drawn")) << log_text();
    ASSERT_TRUE(eventually([&] { return access().find("open me.txt") != std::string::npos; }, 30s));
    // The row: clicked down the File Name column until it shows selected.
    ASSERT_TRUE(click_down_the_list([&] { return access().find("pos=1/1 selected") != std::string::npos; }))
        << access();
    std::this_thread::sleep_for(600ms);  // no double click
    ASSERT_TRUE(display->run("xdotool", {"key", "--clearmodifiers", "Return"}));
    EXPECT_TRUE(
        eventually([&] { return platform::read_file(got).value_or("") == file.string() + "\n"; }, 20s))
        << platform::read_file(got).value_or("(nothing opened)") << log_text();
    exit_program(*program);
}

}  // namespace
}  // namespace kzo::window::start_testing
