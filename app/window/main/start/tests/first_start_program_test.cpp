// The first start as a new user meets it, in the real program under a private X display: a fresh data folder
// opens the welcome window and logs what it asks; Escape closes it and the settings keep both questions
// asked, so the next start opens none. On a system without the video helpers (a PATH of the system's
// programs less the helpers), the helpers step installs them from a release world on loopback, or says
// why one failed and what to do.

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/window/base/window_namespace.hpp"
#include "app/window/main/start/tests/window_program_fixture.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "model/load_at_start.hpp"
#include "platform/files/fs_helpers.hpp"
#include "testing/portable_copy.hpp"
#include "testing/release_world.hpp"

namespace kzo::window::start_testing {
namespace {

using namespace std::chrono_literals;
using kzo::testing::eventually;

constexpr const char* kWelcome = "Welcome to Kivo Download Manager";

class FirstStartProgram : public WindowProgram {
  protected:
    std::optional<kzo::testing::ServerProcess> program;

    void start_fresh(std::vector<std::string> env = {}) {
        fresh_first_start = true;
        auto started = start({}, std::move(env));
        ASSERT_TRUE(started) << started.error();
        program.emplace(std::move(*started));
        ASSERT_TRUE(wait_for_window()) << program->log();
        ASSERT_TRUE(wait_for_endpoint(static_cast<std::uint32_t>(program->pid()))) << program->log();
    }

    std::size_t count_in_log(const std::string& line) const {
        const std::string log = log_text();
        std::size_t n = 0;
        for (std::size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
        return n;
    }

    // A folder of the system's programs without the video helpers and JavaScript runtimes, for PATH.
    std::filesystem::path programs_without_helpers() const {
        namespace fs = std::filesystem;
        const fs::path bin = home.path() / "bin";
        fs::create_directories(bin);
        const std::vector<std::string> helpers = {"yt-dlp", "ffmpeg", "ffprobe", "node",      "nodejs",
                                                  "deno",   "bun",    "qjs",     "gallery-dl"};
        for (const fs::path folder : {"/usr/local/bin", "/usr/bin"}) {
            std::error_code ec;
            for (const auto& entry : fs::directory_iterator(folder, ec)) {
                const std::string name = entry.path().filename().string();
                if (std::ranges::find(helpers, name) != helpers.end() || fs::exists(bin / name)) continue;
                fs::create_symlink(entry.path(), bin / name, ec);
            }
        }
        return bin;
    }

    // The welcome window's button `node` pressed until `done` holds (a click can be lost while the window
    // manager is busy).
    bool press(const std::string& node, const std::function<bool()>& done) {
        for (int attempt = 0; attempt < 4; ++attempt) {
            const std::vector<std::string> ids = windows_titled(kWelcome);
            if (ids.empty()) return false;
            (void)display->run("xdotool", {"windowactivate", "--sync", ids.front()});
            (void)click_node("setup", ids.front(), node);
            if (eventually(done, 15s)) return true;
        }
        return false;
    }

    // A fresh start on a system without the helpers, its helpers step on, "Yes, download them" pressed.
    void install_from(kzo::testing::ReleaseWorld& world) {
        const std::filesystem::path sources = world.write_sources();
        ASSERT_NO_FATAL_FAILURE(
            start_fresh({"PATH=" + programs_without_helpers().string(), "KZO_TEST_HELPERS_ON_PATH_ONLY=1",
                         "KZO_TEST_RELEASE_SOURCES=" + sources.string()}));
        ASSERT_TRUE(wait_for_window(kWelcome, false, 60s)) << log_text();
        EXPECT_TRUE(wait_for_log("first start's setup: Need { language: true, helpers: true")) << log_text();
        const auto shows = [&](const char* text) {
            return [this, text] { return access("setup").find(text) != std::string::npos; };
        };
        ASSERT_TRUE(eventually(shows("Step 1 of "), 30s)) << access("setup");
        ASSERT_TRUE(press("button \"Next\"", shows("button \"Yes, download them (recommended)\"")))
            << access("setup") << log_text();
        const auto started = [&] {
            const std::string now = access("setup");
            for (const char* line : {"They keep downloading", "All set: ", "could not be downloaded"})
                if (now.find(line) != std::string::npos) return true;
            return false;
        };
        ASSERT_TRUE(press("button \"Yes, download them (recommended)\"", started))
            << access("setup") << log_text();
    }

    // Escape pressed in the welcome window until it is gone (XTEST keys can be lost while the window manager
    // is busy).
    bool escape_welcome() {
        for (int attempt = 0; attempt < 4; ++attempt) {
            const std::vector<std::string> ids = windows_titled(kWelcome);
            if (ids.empty()) return true;
            (void)display->run("xdotool", {"windowactivate", "--sync", ids.front()});
            (void)display->run("xdotool", {"key", "Escape"});
            if (eventually([&] { return windows_titled(kWelcome).empty(); }, 15s)) return true;
        }
        return false;
    }
};

TEST_F(FirstStartProgram, AFreshDataFolderWelcomesOnceAndEscapeKeepsTheQuestionsAsked) {
    ASSERT_NO_FATAL_FAILURE(start_fresh());
    ASSERT_TRUE(wait_for_window(kWelcome, false, 60s)) << log_text();
    EXPECT_TRUE(wait_for_log("first start's setup: Need { language: true, helpers: ")) << log_text();
    EXPECT_TRUE(eventually([&] { return access("setup").find("Step 1 of ") != std::string::npos; }, 30s))
        << access("setup");
    EXPECT_NE(access("setup").find("Choose a language"), std::string::npos) << access("setup");

    ASSERT_TRUE(escape_welcome()) << access("setup") << log_text();
    EXPECT_TRUE(eventually(
        [&] {
            const std::optional<model::Settings> saved =
                model::load_settings_at_start(data / "downloads.json");
            return saved && saved->language_asked && saved->helpers_asked;
        },
        30s))
        << log_text();
    exit_program(*program);

    // The next start asks nothing: the main window comes up, draws, and no welcome window joins it.
    std::filesystem::remove(dump / "main.access.txt");
    ASSERT_NO_FATAL_FAILURE(start_fresh());
    ASSERT_TRUE(eventually([&] { return access().find("menu-item \"File") != std::string::npos; }, 30s))
        << access();
    EXPECT_TRUE(windows_titled(kWelcome).empty());
    EXPECT_EQ(count_in_log("first start's setup: "), 1u) << log_text();
    exit_program(*program);
}

// A portable copy (the program beside a "data" folder) knows it is one at its first start: the welcome
// window offers no browser extension step, and the copy leaves the startup entry as the user wrote it.
TEST_F(FirstStartProgram, APortableCopyOffersNoExtensionStepAndLeavesItsStartupEntry) {
    const kzo::testing::PortableCopy copy{home.path() / "kzo"};
    ASSERT_EQ(copy.make(), "");
    const std::filesystem::path autostart =
        home.path() / "config" / "autostart" / "kivodownloadmanagertestportable.desktop";
    std::filesystem::create_directories(autostart.parent_path());
    const std::string entry = "[Desktop Entry]\nType=Application\nExec=\"" + copy.program.string() + "\"\n";
    ASSERT_TRUE(platform::write_text_file(autostart, entry));

    kzo::testing::ServerSpec spec;
    spec.argv = {copy.program.string()};
    spec.env = environment(true, {"KZO_TEST_RUN_VALUE=KivoDownloadManagerTestPortable"});
    spec.stop_grace = std::chrono::seconds(20);
    auto started = kzo::testing::ServerProcess::start(std::move(spec));
    ASSERT_TRUE(started) << started.error();
    program.emplace(std::move(*started));
    ASSERT_TRUE(wait_for_window(kWelcome, false, 60s)) << log_text();
    EXPECT_TRUE(wait_for_log("first start's setup: Need { language: true, helpers: ")) << log_text();
    EXPECT_NE(log_text().find(", extension: false }"), std::string::npos) << log_text();
    EXPECT_EQ(platform::read_file(autostart).value_or(""), entry);
    ASSERT_TRUE(escape_welcome()) << access("setup") << log_text();
    exit_program(*program);
}

// The helpers step of a fresh start on a system without them: each row turns "Installed" and the line says
// all is set; the own copies are in the data folder's tools.
TEST_F(FirstStartProgram, AFreshStartWithoutTheHelpersInstallsThemFromTheReleaseWorld) {
    kzo::testing::ReleaseWorld world;
    world.publish_ytdlp("2025.03.01");
    world.publish_ffmpeg("7.1.1", 5);
    world.publish_node({"26.12.0"});
    ASSERT_NO_FATAL_FAILURE(install_from(world));
    // Each row turns "Installed" once the look that follows the installs has answered.
    const auto installed = [&] {
        const std::string shown = access("setup");
        std::size_t n = 0;
        for (std::size_t at = shown.find("\"Installed\""); at != std::string::npos;
             at = shown.find("\"Installed\"", at + 1))
            ++n;
        return n;
    };
    EXPECT_TRUE(eventually(
        [&] { return installed() == 3 && access("setup").find("All set: ") != std::string::npos; }, 120s))
        << access("setup") << log_text();
    EXPECT_TRUE(std::filesystem::exists(data / "tools" / "yt-dlp" / "2025.03.01")) << log_text();
    EXPECT_TRUE(std::filesystem::exists(data / "tools" / "node" / "26.12.0")) << log_text();
    exit_program(*program);
}

// A yt-dlp whose archive differs from its signed digest: the line names the failure and its advice, and no
// own copy of yt-dlp is kept.
TEST_F(FirstStartProgram, ATamperedHelperFromTheReleaseWorldShowsItsFailureAndAdvice) {
    kzo::testing::ReleaseWorld world;
    world.publish_ytdlp("2025.03.01", kzo::testing::ReleaseFaults::changed());
    world.publish_ffmpeg("7.1.1", 5);
    world.publish_node({"26.12.0"});
    ASSERT_NO_FATAL_FAILURE(install_from(world));
    EXPECT_TRUE(eventually(
        [&] {
            return access("setup").find(
                       "yt-dlp could not be downloaded: the downloaded program doesn't "
                       "match its signed checksum") != std::string::npos;
        },
        120s))
        << access("setup") << log_text();
    EXPECT_NE(access("setup").find("Try again later"), std::string::npos) << access("setup");
    EXPECT_FALSE(std::filesystem::exists(data / "tools" / "yt-dlp" / "2025.03.01"));
    exit_program(*program);
}

}  // namespace
}  // namespace kzo::window::start_testing
