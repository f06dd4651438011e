// The text boxes' edit menu in the real program under a private X display: a right click in Add URL's
// address box opens it, and its entries, chosen by their access letters, act on that box: Select all, Copy
// (logged, as the test mode copies nothing), then Delete, leaves the box empty (typed without the menu, the
// letters would land in the box instead).

#include <string>
#include <thread>

#include "app/window/base/window_namespace.hpp"
#include "app/window/main/start/tests/window_program_fixture.hpp"
#include "app/window/tests/window_testing_namespace.hpp"

namespace kzo::window::start_testing {
namespace {

using namespace std::chrono_literals;
using kzo::testing::eventually;

TEST_F(WindowProgram, ARightClickInAddUrlsBoxOpensTheEditMenuThatActsOnIt) {
    auto program = start();
    ASSERT_TRUE(program) << program.error();
    ASSERT_TRUE(wait_for_window()) << program->log();
    ASSERT_TRUE(wait_for_endpoint(static_cast<std::uint32_t>(program->pid()))) << program->log();
    ASSERT_TRUE(open_add_url()) << log_text();
    const std::string box_id = windows_titled(kAddUrlTitle).front();
    const std::string address = "https://example.test/pack.zip";
    bool typed = false;
    for (int attempt = 0; attempt < 4 && !typed; ++attempt) {
        (void)display->run("xdotool", {"windowactivate", "--sync", box_id});
        (void)display->run("xdotool", {"key", "--clearmodifiers", "ctrl+a", "BackSpace"});
        (void)display->run("xdotool", {"type", "--clearmodifiers", address});
        typed = eventually(
            [&] { return access("add-url").find("value=\"" + address + "\"") != std::string::npos; }, 10s,
            100ms);
    }
    ASSERT_TRUE(typed) << access("add-url");

    // A right click in the middle of the address box, then the entry by its access letter.
    const auto choose = [&](const char* letter) {
        const auto at = middle_of("add-url", "text-input \"Address\"");
        ASSERT_TRUE(at) << access("add-url");
        (void)display->run("xdotool", {"windowactivate", "--sync", box_id});
        (void)display->run("xdotool", {"mousemove", "--window", box_id, std::to_string(at->first),
                                       std::to_string(at->second), "click", "3"});
        std::this_thread::sleep_for(500ms);
        (void)display->run("xdotool", {"key", "--clearmodifiers", letter});
    };
    choose("a");
    // The test mode leaves the clipboard alone and says what Copy would have put there in the log, which
    // keeps it with the filter a user's run has.
    choose("c");
    EXPECT_TRUE(wait_for_log("clipboard (off-screen, not copied): " + address, 15s)) << log_text();
    choose("d");
    // An empty box names no value.
    const auto address_line = [&] { return line_with(access("add-url"), "text-input \"Address\""); };
    EXPECT_TRUE(eventually(
        [&] {
            const std::string line = address_line();
            return !line.empty() && line.find("value=") == std::string::npos;
        },
        15s, 100ms))
        << access("add-url");
    exit_program(*program);
}

}  // namespace
}  // namespace kzo::window::start_testing
