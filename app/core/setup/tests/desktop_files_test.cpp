// The window's file actions as the user hears of them: which notice, with which title, for a missing
// file, a file dragged away, and a desktop that refuses or has no chooser.

#include "app/core/setup/desktop_files.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>

#include "app/core/intake/upkeep/worker_notices.hpp"
#include "platform/desktop/open_address.hpp"
#include "platform/runtime/log.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::app {
namespace {

namespace fs = std::filesystem;

TEST(DesktopFiles, NoticesNameTheFileIsolatedAndTellWhatWentWrong) {
    testing::TempDir dir("kzo-files");
    const fs::path here = dir.path() / "here.txt";
    std::ofstream(here) << "x";
    const fs::path gone = dir.path() / "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d.txt";  // a Hebrew name
    platform::DesktopOpenOptions refusing;
    refusing.opener = "false";
    refusing.bus_address = "unix:path=" + (dir.path() / "no-bus").string();

    using Job = bool (*)(const fs::path&, bool, const platform::DesktopOpenOptions&);
    struct Case {
        const char* label;
        Job job;
        fs::path file;
        bool dragged;
        bool done;
        std::vector<WorkerNotice> notices;
    } cases[] = {
        {"open, missing", open_file_job, gone, false, false, {{"Open", file_missing_text(gone)}}},
        {"open, dragged away", open_file_job, gone, true, false, {{"Open", dragged_away_text(gone)}}},
        {"open, refused",
         open_file_job,
         here,
         false,
         false,
         {{"Open", could_not_open_text(here, "false ended with 1")}}},
        {"open with, no chooser",
         open_with_job,
         here,
         false,
         false,
         {{"Open", could_not_open_text(here, "choosing a program isn't available on this system")}}},
        {"open with, missing", open_with_job, gone, false, false, {{"Open", file_missing_text(gone)}}},
        {"show, dragged away",
         show_in_folder_job,
         gone,
         true,
         false,
         {{"Open folder", dragged_away_text(gone)}}},
        {"show, nothing there", show_in_folder_job, dir.path() / "no" / "x", false, false, {}},
    };
    (void)take_worker_notices();
    for (const auto& c : cases) {
        EXPECT_EQ(c.job(c.file, c.dragged, refusing), c.done) << c.label;
        EXPECT_EQ(take_worker_notices(), c.notices) << c.label;
    }
    const std::string text = file_missing_text(gone).shown();
    EXPECT_NE(text.find("\xe2\x81\xa8\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d.txt\xe2\x81\xa9"), std::string::npos)
        << text;
    EXPECT_TRUE(
        text.ends_with("is no longer where it was saved (moved or deleted). Redownload, in its "
                       "right-click menu, gets it again."))
        << text;
    // The name is isolated once, never twice; the error keeps its own direction as well.
    EXPECT_EQ(could_not_open_text(here, "boom").shown(),
              "\xe2\x81\xa8here.txt\xe2\x81\xa9 could not be opened: \xe2\x81\xa8"
              "boom\xe2\x81\xa9");
}

// An open the browser asked for follows the program's window only once the desktop took the open, and the
// windows already named after the file are noted before it.
TEST(DesktopFiles, AFollowedOpenWatchesOnlyWhatTheDesktopTook) {
    testing::TempDir dir("kzo-follow");
    const fs::path here = dir.path() / "doc a.txt";
    std::ofstream(here) << "x";
    struct Case {
        const char* label;
        fs::path file;
        const char* opener;
        bool done;
        std::vector<std::string> seen;  // what the follow saw, in order
    } cases[] = {
        {"taken", here, "true", true, {"noted doc a.txt", "followed"}},
        {"refused", here, "false", false, {"noted doc a.txt"}},
        {"missing", dir.path() / "gone.txt", "true", false, {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> seen;
        const WindowFollow follow = [&](const std::string& name) -> std::function<void()> {
            seen.push_back("noted " + name);
            return [&] { seen.push_back("followed"); };
        };
        platform::DesktopOpenOptions options;
        options.opener = c.opener;
        options.bus_address = "unix:path=" + (dir.path() / "no-bus").string();
        EXPECT_EQ(open_and_follow_job(c.file, false, follow, options), c.done) << c.label;
        EXPECT_EQ(seen, c.seen) << c.label;
        (void)take_worker_notices();
    }
}

// The browser panel's Share: this desktop has no share sheet, and the panel hears of a failure the log
// explains; a test run only logs the file.
TEST(DesktopFiles, SharingAFileSaysItIsNotAvailableHere) {
    testing::TempDir dir("kzo-share");
    const fs::path file = dir.path() / "-leading dash \"quoted\".txt";
    std::ofstream(file) << "x";
    DesktopServices desktop;
    log::Capture capture;
    const auto shared = desktop.share_file(file);
    if (platform::offscreen_test_mode()) {
        EXPECT_TRUE(shared.has_value());
        EXPECT_NE(capture.text().find("share (off-screen, not shown): " + file.string()), std::string::npos)
            << capture.text();
        return;
    }
    ASSERT_FALSE(shared.has_value());
    EXPECT_EQ(shared.error().kind, HandOffFailure::Kind::NoSharing);
    EXPECT_EQ(hand_off_log_text(shared.error()), "sharing isn't available on this system");
    const auto records = capture.records();
    ASSERT_EQ(records.size(), 1u) << capture.text();
    EXPECT_EQ(records[0].level, log::Level::Warn);
    EXPECT_EQ(records[0].message,
              "share: " + file.string() + " not shared (sharing isn't available on this system)");
    EXPECT_TRUE(fs::exists(file)) << "the file is left where it is";
}

// A web address the desktop's handler cannot open: the user gets the notice "Open" with the handler's
// complaint (else how it ended), and the window is woken to show it; one that opens says nothing.
TEST(DesktopFiles, AWebAddressTheDesktopCannotOpenEndsInANotice) {
    testing::TempDir dir("kzo-web");
    const auto handler = [&](const std::string& name, const std::string& body) {
        const fs::path file = dir.path() / name;
        std::ofstream(file) << "#!/bin/sh\n" << body << "\n";
        fs::permissions(file, fs::perms::owner_all);
        return file.string();
    };
    const std::string address = "https://127.0.0.1:1/docs/README.md";
    struct Case {
        const char* label;
        std::string program;
        std::optional<std::string> why;  // none: it opened
    } cases[] = {
        {"complains",
         handler("complains", "echo \"xdg-open: no method available for opening '$1'\" >&2; exit 3"),
         "xdg-open: no method available for opening '" + address + "'"},
        {"fails silently", handler("silent", "exit 4"), dir.path().string() + "/silent ended with 4"},
        {"missing", (dir.path() / "none").string(), std::nullopt},
        {"opens", handler("opens", "exit 0"), std::nullopt},
    };
    (void)take_worker_notices();
    platform::Launches launches;
    for (const auto& c : cases) {
        std::atomic<int> wakes{0};
        platform::OpenAddressOptions options;
        options.test_mode = false;
        options.program = c.program;
        const auto result = open_web_address(
            launches, address, [&] { ++wakes; }, options);
        ASSERT_TRUE(result.done) << c.label;
        const bool opened = result.done->get();
        const std::vector<WorkerNotice> notices = take_worker_notices();
        if (std::string_view(c.label) == "opens") {
            EXPECT_TRUE(opened);
            EXPECT_TRUE(notices.empty()) << notices.front().text;
            EXPECT_EQ(wakes.load(), 0);
            continue;
        }
        EXPECT_FALSE(opened) << c.label;
        ASSERT_EQ(notices.size(), 1u) << c.label;
        EXPECT_EQ(notices[0].title, "Open");
        if (c.why) {
            EXPECT_EQ(notices[0].text, address_not_opened_text(address, *c.why)) << c.label;
        } else {
            EXPECT_NE(notices[0].text.shown().find("could not be started"), std::string::npos)
                << notices[0].text;
        }
        EXPECT_NE(notices[0].text.shown().find(address), std::string::npos) << notices[0].text;
        EXPECT_EQ(wakes.load(), 1) << c.label;
    }
}

}  // namespace
}  // namespace kzo::app
