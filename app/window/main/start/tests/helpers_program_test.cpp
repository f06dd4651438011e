// The helper programs window and the browser extension window in the real program under a private X display:
// the helpers window opened by its name, where a row's "Use another program" takes Debian's yt-dlp through
// the file chooser and the row then says it is the user's own program; and the extension window offered to a
// user who never connected the extension, which waits while another program is full screen in front and
// comes once it leaves full screen.

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/window/base/window_namespace.hpp"
#include "app/window/main/start/tests/window_program_fixture.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "testing/installed.hpp"
#include "ui/platform/tests/x_client.hpp"

namespace kzo::window::start_testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using kzo::testing::eventually;

constexpr const char* kExtensionTitle = "Add Kivo Download Manager to your browser";

class HelpersProgram : public WindowProgram {
  protected:
    std::optional<kzo::testing::ServerProcess> program;

    void start_with(std::vector<std::string> args, std::vector<std::string> env, bool offscreen = true) {
        auto started = start(std::move(args), std::move(env), offscreen);
        ASSERT_TRUE(started) << started.error();
        program.emplace(std::move(*started));
        ASSERT_TRUE(wait_for_endpoint(static_cast<std::uint32_t>(program->pid()))) << program->log();
    }

    // A file chooser that answers `chosen`.
    fs::path chooser_answering(const fs::path& chosen) const {
        const fs::path script = home.path() / "chooser.sh";
        std::ofstream(script) << "#!/bin/sh\necho '" << chosen.string() << "'\n";
        fs::permissions(script, fs::perms::owner_all);
        return script;
    }

    // The list file of a user who answered the first start's questions but was never asked about the
    // browser extension, with the popup hold on.
    void write_extension_user() {
        fs::create_directories(data);
        model::Settings settings = model::default_settings();
        settings.language_asked = true;
        settings.helpers_asked = true;
        settings.extension_never_ask = false;
        settings.advanced_integration = true;
        settings.hold_popups = true;
        const std::vector<model::Queue> queues;
        model::ListView view;
        view.next_id = 1;
        view.settings = &settings;
        view.queues = &queues;
        auto text = model::write_list_file(view);
        ASSERT_TRUE(text);
        ASSERT_TRUE(platform::write_text_file(data / "downloads.json", *text));
    }

    // `id` made the active window, in full screen or not, as the window manager then says.
    bool put_in_front(const std::string& id, unsigned long x_id, bool full_screen) {
        return eventually(
            [&] {
                (void)display->run("wmctrl", {"-i", "-a", id});
                (void)display->run(
                    "wmctrl", {"-i", "-r", id, "-b", full_screen ? "add,fullscreen" : "remove,fullscreen"});
                const auto state = display->run("xprop", {"-id", id, "_NET_WM_STATE"});
                const bool full = state && state->find("_NET_WM_STATE_FULLSCREEN") != std::string::npos;
                return test_x::active_window(display->name()) == x_id && full == full_screen;
            },
            20s, 100ms);
    }
};

TEST_F(HelpersProgram, OpenedByNameARowTakesTheProgramChosenThroughTheChooser) {
    const fs::path debian = "/usr/bin/yt-dlp";
    if (!fs::exists(debian)) KZO_SKIP_MISSING() << "Debian's yt-dlp is not installed (apt install yt-dlp)";
    ASSERT_NO_FATAL_FAILURE(start_with({}, {"KZO_TEST_FILE_CHOOSER=" + chooser_answering(debian).string()}));
    send_show(data / "ipc.json", "helpers");
    ASSERT_TRUE(wait_for_window("Helpers", false, 60s)) << log_text();
    ASSERT_TRUE(eventually(
        [&] {
            return access("video-helpers").find("Your system's: \u2066/usr/bin/yt-dlp\u2069") !=
                   std::string::npos;
        },
        60s))
        << access("video-helpers");
    const std::vector<std::string> ids = windows_titled("Helpers");
    ASSERT_FALSE(ids.empty());
    (void)display->run("xdotool", {"windowactivate", "--sync", ids.front()});
    ASSERT_TRUE(click_node("video-helpers", ids.front(), "button \"Use another program for yt-dlp...\""))
        << platform::read_file(dump / "video-helpers.places.txt").value_or("");
    EXPECT_TRUE(eventually(
        [&] {
            return access("video-helpers").find("Your own program: \u2066/usr/bin/yt-dlp\u2069") !=
                   std::string::npos;
        },
        60s))
        << access("video-helpers") << log_text();
    const std::string programs = platform::read_file(data / "tools" / "programs.json").value_or("");
    EXPECT_NE(programs.find("/usr/bin/yt-dlp"), std::string::npos) << programs;
    exit_program(*program);
}

TEST_F(HelpersProgram, AFullScreenProgramInFrontHoldsTheExtensionWindowUntilItLeavesFullScreen) {
    KZO_SKIP_IF_MISSING("/usr/bin/wmctrl", "wmctrl");
    ASSERT_NO_FATAL_FAILURE(write_extension_user());
    test_x::TestWindow player(display->name(), "A film in full screen",
                              {.owner = 0, .pid = 4242u, .type = std::nullopt});
    const std::string id = std::to_string(player.id());
    ASSERT_TRUE(put_in_front(id, player.id(), true));

    // Started hidden, as the browser host starts it, so the player stays in front; on the screen, since the
    // off-screen test mode looks at no active window.
    ASSERT_NO_FATAL_FAILURE(start_with({"/fromhost"}, {}, false));
    ASSERT_TRUE(wait_for_log("pop-ups wait: a full-screen app is on")) << log_text();
    EXPECT_TRUE(windows_titled(kExtensionTitle).empty()) << "the offer waits while the player is full screen";

    ASSERT_TRUE(put_in_front(id, player.id(), false));
    EXPECT_TRUE(wait_for_window(kExtensionTitle, false, 60s)) << log_text();
    EXPECT_TRUE(wait_for_log("pop-ups shown: a full-screen app is over")) << log_text();
    exit_program(*program);
}

}  // namespace
}  // namespace kzo::window::start_testing
