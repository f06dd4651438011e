// The helper programs window over a real core through the program's door, tried as a user would in a fresh
// data folder: Debian's yt-dlp chosen through the file chooser becomes "Your own program" and "Use KZO's own
// copy" takes the choice back, and gallery-dl's own copy installs from the release world in place of the
// system's.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "app/core/tests/core_fixture.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/helpers/helpers_window.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "app/windowed/tests/real_core.hpp"
#include "testing/release_world.hpp"
#include "testing/temp_dir.hpp"
#include "ui/host/dialog_host.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::window {
namespace {

namespace fs = std::filesystem;

// A fresh data folder, the off-screen test mode and a file chooser that answers `chosen`.
struct Environment {
    kzo::testing::TempDir data{"helpers-data"};
    fs::path chooser = data.path() / "chooser.sh";
    explicit Environment(const fs::path& chosen) {
        std::ofstream(chooser) << "#!/bin/sh\necho '" << chosen.string() << "'\n";
        fs::permissions(chooser, fs::perms::owner_all);
        ::setenv("KZO_DATA_DIR", data.path().c_str(), 1);
        ::setenv("KZO_OFFSCREEN", "1", 1);
        ::setenv("KZO_TEST_FILE_CHOOSER", chooser.c_str(), 1);
    }
    ~Environment() {
        ::unsetenv("KZO_TEST_FILE_CHOOSER");
        ::unsetenv("KZO_TEST_RELEASE_SOURCES");
    }
};

struct OnTheCore {
    testing::RealCore core{app::testing::empty_store()};
    CoreWindowModel door = core.door();
    WindowsState windows;
    testing::Harness h{{.gpu = false}};
    std::function<void(Ui&)> frame = [this](Ui& root) { helpers_windows_step(door, windows, root); };
    ~OnTheCore() { core.end_all_runs(); }

    std::string dump() const { return h.access_dump(dialog_window_id(kVideoHelpersId)); }
    void open() {
        windows.waiting.push_back(app::named_window("helpers"));
        h.run(frame, 2);
        h.focus_window(dialog_window_id(kVideoHelpersId), true);
        h.run_until_idle(frame);
    }
    void click(std::string_view node) {
        h.click_node(node);
        h.run_until_idle(frame);
    }
    // Frames go on (the workers answer in their own time) until the window shows `text`.
    bool shows(std::string_view text) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < until) {
            h.run(frame);
            if (dump().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
};

TEST(HelpersOnTheCore, DebiansYtDlpChosenThroughTheChooserAndTakenBack) {
    const fs::path debian = "/usr/bin/yt-dlp";
    if (!fs::exists(debian)) GTEST_SKIP() << "Debian's yt-dlp is not installed (apt install yt-dlp)";
    Environment env(debian);
    OnTheCore w;
    w.open();
    ASSERT_TRUE(w.shows("Your system's: \u2066/usr/bin/yt-dlp\u2069")) << w.dump();
    w.click("button:Use another program for yt-dlp...");
    ASSERT_TRUE(w.shows("Your own program: \u2066/usr/bin/yt-dlp\u2069")) << w.dump();
    const fs::path programs = env.data.path() / "tools" / "programs.json";
    EXPECT_TRUE(fs::exists(programs));
    w.click("button:Use KZO's own copy of yt-dlp");
    ASSERT_TRUE(w.shows("Your system's: \u2066/usr/bin/yt-dlp\u2069")) << w.dump();
    std::ifstream in(programs);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.find("yt-dlp"), std::string::npos) << text;
}

TEST(HelpersOnTheCore, GalleryDlsOwnCopyInstallsFromTheReleaseWorld) {
    Environment env("/nothing");
    kzo::testing::ReleaseWorld world;
    world.publish_gallery("1.30.2");
    const fs::path sources = world.write_sources();
    ::setenv("KZO_TEST_RELEASE_SOURCES", sources.c_str(), 1);
    OnTheCore w;
    w.open();
    const bool system = fs::exists("/usr/bin/gallery-dl");
    ASSERT_TRUE(w.shows(system ? "Your system's: \u2066/usr/bin/gallery-dl\u2069" : "Not installed yet"))
        << w.dump();
    w.click(system ? "button:Use KZO's own copy of gallery-dl" : "button:Install gallery-dl");
    ASSERT_TRUE(w.shows("Kivo Download Manager's own copy, version 1.30.2")) << w.dump();
    EXPECT_TRUE(fs::exists(env.data.path() / "tools" / "gallery-dl" / "1.30.2"));
    EXPECT_EQ(w.dump().find("helper-error"), std::string::npos) << w.dump();
}

}  // namespace
}  // namespace kzo::window
