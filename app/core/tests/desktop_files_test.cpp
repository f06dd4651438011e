// The window's file actions as the user hears of them: which notice, with which title, for a missing
// file, a file dragged away, and a desktop that refuses or has no chooser.

#include "app/core/desktop_files.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "app/core/intake/worker_notices.hpp"
#include "platform/log.hpp"
#include "platform/open_address.hpp"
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
    const std::string text = file_missing_text(gone);
    EXPECT_NE(text.find("\xe2\x81\xa8\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d.txt\xe2\x81\xa9"), std::string::npos)
        << text;
    EXPECT_TRUE(
        text.ends_with("is no longer where it was saved (moved or deleted). Redownload, in its "
                       "right-click menu, gets it again."))
        << text;
    // The name is isolated once, never twice; the error keeps its own direction as well.
    EXPECT_EQ(could_not_open_text(here, "boom"),
              "\xe2\x81\xa8here.txt\xe2\x81\xa9 could not be opened: \xe2\x81\xa8"
              "boom\xe2\x81\xa9");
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
    EXPECT_EQ(shared.error(), "sharing isn't available on this system");
    const auto records = capture.records();
    ASSERT_EQ(records.size(), 1u) << capture.text();
    EXPECT_EQ(records[0].level, log::Level::Warn);
    EXPECT_EQ(records[0].message,
              "share: " + file.string() + " not shared (sharing isn't available on this system)");
    EXPECT_TRUE(fs::exists(file)) << "the file is left where it is";
}

}  // namespace
}  // namespace kzo::app
