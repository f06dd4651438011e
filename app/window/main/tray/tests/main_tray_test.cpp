// The tray's part of the main window's frame on the fake door, without a tray icon: a start with the
// session or from the browser hides the window as the tray's hidden start, a shown start does not, and the
// close box of a window without a tray ends the program through the door, and a download's entry in the
// icon's menu opens it as a double click on its row does.

#include "app/window/main/tray/main_tray.hpp"

#include <gtest/gtest.h>

#include "app/window/base/window_namespace.hpp"
#include "app/window/main/main_window.hpp"
#include "app/window/tests/fake_window_model.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::window {
namespace {

TEST(MainTray, AHiddenStartFollowsHowTheRunStarted) {
    struct Case {
        app::StartMode mode;
        bool hidden;        // hidden to the tray, waiting for one to show the icon
        bool from_browser;  // the log's wording when it falls back
    };
    const Case cases[] = {
        {app::StartMode::Shown, false, false},
        {app::StartMode::WithSession, true, false},
        {app::StartMode::FromHost, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        testing::FakeWindowModel door;
        door.mode = c.mode;
        MainWindow window;
        window.frame.hidden = c.mode != app::StartMode::Shown;
        testing::Harness h({.gpu = false});
        h.run([&](Ui& root) { main_tray_frame(door, window, root); });
        EXPECT_EQ(window.frame.tray.state.hidden_to_tray, c.hidden);
        EXPECT_EQ(window.frame.tray.state.hidden_start_since.has_value(), c.hidden);
        EXPECT_EQ(window.frame.tray.state.started_from_browser, c.from_browser);
        EXPECT_FALSE(window.frame.tray_icon_shown) << "no tray off the desktop";
        EXPECT_TRUE(door.ran.empty());
        EXPECT_FALSE(door.quitting);
    }
}

TEST(MainTray, TheCloseBoxWithoutATrayQuits) {
    testing::FakeWindowModel door;
    door.change_settings([](model::Settings& s) { s.close_to_tray = true; });
    MainWindow window;
    testing::Harness h({.gpu = false});
    const auto frame = [&](Ui& root) { main_tray_frame(door, window, root); };
    h.run(frame);
    EXPECT_FALSE(door.quitting);
    h.close_window(Context::root());
    h.run(frame);
    EXPECT_TRUE(door.quitting);
    EXPECT_TRUE(window.frame.quitting);
}

TEST(MainTray, ADownloadsEntryOpensItsProgressWindowOrItsFile) {
    testing::FakeWindowModel door;
    door.add(1, model::DownloadStatus::Downloading, "a.bin");
    door.add(2, model::DownloadStatus::Complete, "b.bin");
    MainWindow window;
    window.frame.hidden = true;
    testing::Harness h({.gpu = false});
    const auto choose = [&](std::uint64_t id) {
        h.run([&](Ui& root) {
            run_tray_menu_command(door, window, root, {app::TrayCommandKind::ShowDownload, std::nullopt, id});
        });
    };
    choose(1);
    EXPECT_EQ(door.progress_shown, std::vector<std::uint64_t>{1});
    EXPECT_TRUE(window.frame.hidden) << "the main window stays where it was";
    choose(2);
    EXPECT_EQ(door.windows, (std::vector<app::WindowRequest>{{app::WindowKind::OpenFile, 2}}));
    // An entry whose download left the list meanwhile opens nothing.
    choose(9);
    EXPECT_EQ(door.progress_shown.size(), 1u);
    EXPECT_EQ(door.windows.size(), 1u);
}

}  // namespace
}  // namespace kzo::window
