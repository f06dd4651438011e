// "Test browser integration" in the real program under a private X display, on a home where no browser
// knows the program yet: the General page's button opens it as a dialog window of its own, owned by
// another; "Set it up" runs the real browser host's registration, which writes the manifests into that
// home, and the window checks again (no more "Set it up"); Escape closes it and leaves Options open. A build
// lying in a temporary folder is not offered "Set it up" at all.

#include <filesystem>
#include <string>

#include "app/core/setup/integration_status.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/main/start/tests/window_program_fixture.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "ipc/browser_integration.hpp"

namespace kzo::window::start_testing {
namespace {

using namespace std::chrono_literals;
using kzo::testing::eventually;

constexpr const char* kTestTitle = "Test browser integration";

TEST_F(WindowProgram, SetItUpInTheBrowserTestWindowWritesTheManifestsAndEscapeLeavesOptionsOpen) {
    auto program = start();
    ASSERT_TRUE(program) << program.error();
    ASSERT_TRUE(wait_for_window()) << program->log();
    ASSERT_TRUE(wait_for_endpoint(static_cast<std::uint32_t>(program->pid()))) << program->log();
    // Opened from the main window in front, so each window is owned by the one it came from.
    ASSERT_TRUE(wait_for_window(kTitle, true, 30s)) << program->log();
    ASSERT_TRUE(display->run("xdotool", {"windowactivate", "--sync", windows_titled(kTitle, true).front()}));
    send_show(data / "ipc.json", "options");
    ASSERT_TRUE(wait_for_window(kOptionsTitle, true, 30s)) << program->log();
    const std::string options = windows_titled(kOptionsTitle, true).front();
    ASSERT_TRUE(display->run("xdotool", {"windowactivate", "--sync", options}));
    const std::string button = "button \"Test browser integration...\"";
    ASSERT_TRUE(eventually([&] { return middle_of("options", button).has_value(); }, 30s, 100ms));
    ASSERT_TRUE(click_node("options", options, button));
    ASSERT_TRUE(wait_for_window(kTestTitle, true, 30s)) << program->log();
    const std::string id = windows_titled(kTestTitle, true).front();
    EXPECT_NE(id, options) << "a window of its own";
    const auto type = display->run("xprop", {"-id", id, "_NET_WM_WINDOW_TYPE", "WM_TRANSIENT_FOR"});
    ASSERT_TRUE(type);
    EXPECT_NE(type->find("_NET_WM_WINDOW_TYPE_DIALOG"), std::string::npos) << *type;
    EXPECT_NE(type->find("window id #"), std::string::npos) << "owned: " << *type;

    // The Firefox family's manifest lies under the home folder itself.
    const auto manifest = home.path() / ".mozilla" / "native-messaging-hosts" / ipc::manifest_file_name();
    EXPECT_FALSE(std::filesystem::exists(manifest)) << manifest;
    const std::string set_up = "button \"Set it up\"";
    if (app::runs_from_temp_folder()) {
        // This build lies in a temporary folder (the test program beside the program says so): a copy
        // there is never set up, so the button is not offered.
        ASSERT_TRUE(
            eventually([&] { return access("opt-test").find("label") != std::string::npos; }, 30s, 100ms));
        EXPECT_EQ(access("opt-test").find(set_up), std::string::npos) << access("opt-test");
        exit_program(*program);
        return;
    }
    ASSERT_TRUE(eventually([&] { return middle_of("opt-test", set_up).has_value(); }, 30s, 100ms))
        << access("opt-test");
    ASSERT_TRUE(display->run("xdotool", {"windowactivate", "--sync", id}));
    ASSERT_TRUE(click_node("opt-test", id, set_up));
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(manifest); }, 30s, 100ms))
        << program->log() << log_text();
    EXPECT_TRUE(eventually([&] { return access("opt-test").find(set_up) == std::string::npos; }, 30s, 100ms))
        << "checked again, the registration row passes: " << access("opt-test");

    ASSERT_TRUE(display->run("xdotool", {"windowactivate", "--sync", id}));
    ASSERT_TRUE(display->run("xdotool", {"key", "Escape"}));
    EXPECT_TRUE(eventually([&] { return windows_titled(kTestTitle, true).empty(); }, 30s, 100ms));
    EXPECT_FALSE(windows_titled(kOptionsTitle, true).empty()) << "Options stays open";
    exit_program(*program);
}

}  // namespace
}  // namespace kzo::window::start_testing
