// The rules of a Download File Info window that draw nothing, as tables: which folder texts name one place,
// what a ticked "Remember this path" gives the category (never an empty folder), the path the Save As chooser
// gave, the decision that waited for a folder, the free name the chooser picks on the disk and the one an
// added download takes beside the list's claims.

#include "app/core/view/links/file_info_rules.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "testing/temp_dir.hpp"

namespace kzo::app {
namespace {

namespace fs = std::filesystem;
using model::Category;
using model::CategoryKind;

// The temporary stream closes at the end of the statement, so the file is on the disk, one byte
// long, before the caller goes on.
void touch(const fs::path& file) {
    std::ofstream(file) << "x";
}

// Doubled, trailing and backward slashes do not make two folders differ, so "/data//saved" and
// "/data\saved" both name "/data/saved". Letter case does count, and so does the leading slash:
// "data" is not "/data".
TEST(FileInfoRules, PathsDifferComponentByComponent) {
    struct Case {
        const char* a;
        const char* b;
        bool differ;
    } cases[] = {
        {"/data/", "/data", false},
        {"/data//saved", "/data/saved", false},
        {"/data\\saved", "/data/saved", false},
        {"/Data", "/data", true},
        {"/data/saved", "/data", true},
        {"data", "/data", true},
        {"", "", false},
        {"/", "//", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(paths_differ(c.a, c.b), c.differ) << c.a << " | " << c.b;
        // The same pair is asked again in the other order, since the answer must not depend on
        // which folder comes first.
        EXPECT_EQ(paths_differ(c.b, c.a), c.differ) << c.b << " | " << c.a;
    }
}

// Two conditions must both hold: the tick, and a folder in front of the file name.
// "/home/u/Videos/clip.mp4" gives "/home/u/Videos" for the category passed in. With one folder for
// everything, the folder goes to the default CategoryKind instead and the video category is left
// out of the result.
TEST(FileInfoRules, ARememberedFolderNeedsTheTickAndAFolderPart) {
    const CategoryKind video{Category::Video, 0};
    struct Case {
        const char* what;
        bool remember;
        bool one_folder;
        const char* save_as;
        std::optional<RememberedFolder> expected;
    } cases[] = {
        {"ticked", true, false, "/home/u/Videos/clip.mp4", RememberedFolder{video, "/home/u/Videos"}},
        {"unticked", false, false, "/home/u/Videos/clip.mp4", std::nullopt},
        {"one folder names General", true, true, "/home/u/All/clip.mp4", RememberedFolder{{}, "/home/u/All"}},
        // A bare name would have emptied the category's own folder.
        {"bare name", true, false, "clip.mp4", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(remembered_category_folder(c.remember, c.one_folder, video, c.save_as), c.expected)
            << c.what;
}

// All calls work on the same settings, so their order matters: first the refusals that must leave
// nothing behind, then a first folder, then the same folder spelt differently, then a replacement.
// The return value tells whether the settings were changed.
TEST(FileInfoRules, RememberingAFolderChangesOnlyANewOne) {
    model::Settings s = model::default_settings();
    const CategoryKind music{Category::Music, 0};
    const fs::path fallback = "/home/u/Downloads";
    EXPECT_FALSE(remember_category_folder(s, music, "", fallback));
    EXPECT_FALSE(remember_category_folder(s, music, "  ", fallback));
    // Music has no entry yet, so the fallback is the folder it has. The trailing slash does not
    // make it a new one.
    EXPECT_FALSE(remember_category_folder(s, music, "/home/u/Downloads/", fallback)) << "the folder it has";
    EXPECT_TRUE(s.category_dirs.empty());
    ASSERT_TRUE(remember_category_folder(s, music, "/srv/music", fallback));
    // The size is asserted, not just expected, because the next line reads element 0, which an
    // empty vector does not have.
    ASSERT_EQ(s.category_dirs.size(), 1u);
    EXPECT_EQ(s.category_dirs[0].second, "/srv/music");
    // The comparison is now with the stored "/srv/music", no longer with the fallback, and the
    // doubled and trailing slashes are ignored.
    EXPECT_FALSE(remember_category_folder(s, music, "/srv//music/", fallback));
    ASSERT_TRUE(remember_category_folder(s, music, "/srv/songs", fallback));
    ASSERT_EQ(s.category_dirs.size(), 1u) << "replaced, not added";
    EXPECT_EQ(s.category_dirs[0].second, "/srv/songs");
}

// The picked path is given back only while the Save As text still leads to it. With "/home/u"
// passed as the folder, the bare text "a.zip" still stands for "/home/u/a.zip", while an edit to
// "b.zip" drops the pick. Without a pick there is no result, even for a full path.
TEST(FileInfoRules, ThePickedPathCountsWhileSaveAsStillNamesIt) {
    const fs::path home = "/home/u";
    struct Case {
        std::optional<fs::path> picked;
        const char* save_as;
        std::optional<fs::path> expected;
    } cases[] = {
        {fs::path("/home/u/a.zip"), "/home/u/a.zip", fs::path("/home/u/a.zip")},
        {fs::path("/home/u/a.zip"), "a.zip", fs::path("/home/u/a.zip")},
        {fs::path("/home/u/a.zip"), "/home/u/b.zip", std::nullopt},
        {std::nullopt, "/home/u/a.zip", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(picked_save_path(c.picked, c.save_as, home), c.expected) << c.save_as;
}

// With nothing waiting the answer is 2, whatever the second argument. A waiting action answers 1
// to the first call and is emptied by it, flag and folder both, so the same call repeated gets the
// 2 of an empty action.
TEST(FileInfoRules, TheWaitingDecisionIsGivenBackOnce) {
    WaitingFolderAction none;
    EXPECT_EQ(take_waiting_decision(none, 1), 2);
    EXPECT_EQ(take_waiting_decision(none, 0), 2);
    WaitingFolderAction waiting{fs::path("/x"), true};
    EXPECT_EQ(take_waiting_decision(waiting, 1), 1);
    EXPECT_FALSE(waiting.waiting);
    EXPECT_FALSE(waiting.folder);
    EXPECT_EQ(take_waiting_decision(waiting, 1), 2);
}

TEST(FileInfoRules, TheChooserKeepsTheOwnPathAndNumbersAClash) {
    kzo::testing::TempDir dir;
    const fs::path folder = dir.path();
    touch(folder / "a.zip");
    // One set of tables serves all the requests. "a (1).zip" is expected from two of them, so
    // choosing a name must not reserve it for later calls.
    const auto tables = std::make_shared<engine::PathTables>();
    struct Case {
        const char* what;
        DestinationRequest request;
        fs::path expected;
        bool folder_exists;
    } cases[] = {
        {"free name", {folder, "b.zip", std::nullopt, true, tables}, folder / "b.zip", true},
        {"clash numbered", {folder, "a.zip", std::nullopt, true, tables}, folder / "a (1).zip", true},
        {"overwrite", {folder, "a.zip", std::nullopt, false, tables}, folder / "a.zip", true},
        {"own plain path kept", {folder, "a.zip", folder / "a.zip", true, tables}, folder / "a.zip", true},
        {"another own path",
         {folder, "a.zip", folder / "a (4).zip", true, tables},
         folder / "a (1).zip",
         true},
        {"missing folder",
         {folder / "nope", "a.zip", std::nullopt, true, tables},
         folder / "nope" / "a.zip",
         false},
    };
    for (const Case& c : cases) {
        const DestinationChoice got = choose_destination(c.request);
        EXPECT_EQ(got.path, c.expected) << c.what;
        EXPECT_EQ(got.folder_exists, c.folder_exists) << c.what;
    }
}

// Two windows may both have found "a.zip" free: the second download added takes the next free name.
TEST(FileInfoRules, AnAddedDownloadTakesANameNoListedDownloadClaims) {
    kzo::testing::TempDir dir;
    const fs::path folder = dir.path();
    // This is the only file on the disk, so the "a.zip" rows clash through claims alone. For
    // "b.bin" both sources count: the claim takes the plain name, the disk takes number 1, and the
    // result is "b (2).bin".
    touch(folder / "b (1).bin");
    struct Case {
        const char* what;
        fs::path wanted;
        std::vector<fs::path> claims;
        fs::path expected;
    } cases[] = {
        {"unclaimed", folder / "a.zip", {folder / "c.zip"}, folder / "a.zip"},
        {"claimed", folder / "a.zip", {folder / "a.zip"}, folder / "a (1).zip"},
        {"letter case", folder / "a.zip", {folder / "A.ZIP"}, folder / "a (1).zip"},
        {"next claimed too",
         folder / "a.zip",
         {folder / "a.zip", folder / "a (1).zip"},
         folder / "a (2).zip"},
        {"next on the disk", folder / "b.bin", {folder / "b.bin"}, folder / "b (2).bin"},
    };
    // Claims are matched without regard to letter case, so "A.ZIP" blocks "a.zip", unlike the
    // folder comparison of paths_differ, where case counts.
    for (const Case& c : cases) EXPECT_EQ(free_destination(c.wanted, c.claims), c.expected) << c.what;
}

}  // namespace
}  // namespace kzo::app
