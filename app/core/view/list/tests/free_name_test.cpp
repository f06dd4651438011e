/*
 * Checks the search for a file name that is still free in a folder, counting up "name (1).ext",
 * "name (2).ext" and so on. A name can be taken by files on disk, by claims of running downloads
 * in the path tables, or by other downloads in the list. Two searches differ in that last part:
 * free_name is stopped by listed downloads in the folder unless they number themselves at start,
 * free_name_beside only by those that hold their file. The tests also cover what holding a file
 * means, the folder listing behind the search and the shortening of names that are too long.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "app/core/view/list/free_name.hpp"
#include "engine/naming/suffixes.hpp"
#include "engine/part/resume_state.hpp"
#include "engine/paths/claims.hpp"
#include "platform/files/fs_helpers.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::app {
namespace {

namespace fs = std::filesystem;

// Each test gets its own temporary folder and its own empty path tables, so neither files nor
// claims pass from one test to another.
class FreeName : public ::testing::Test {
  protected:
    fs::path dir() const { return tmp_.path(); }
    void touch(const std::string& name) const {
        ASSERT_TRUE(platform::write_text_file(dir() / name, "x").has_value()) << name;
    }
    // Describes a download in the list without creating its file; tests that need the file on disk
    // call touch as well.
    LiveItem other(std::uint64_t id, const std::string& name, model::DownloadStatus status) const {
        LiveItem s;
        s.item.id = id;
        s.item.url = "https://example.test/" + name;
        s.item.file_name = name;
        s.item.dest = dir() / name;
        s.item.status = status;
        return s;
    }
    // `naming` is the id of the download the name is for; the default 0 matches none of the ids
    // used here.
    std::string free(std::string_view name, const std::vector<LiveItem>& items = {},
                     std::uint64_t naming = 0) {
        return free_name(dir(), name, {items, naming, paths_}).filename().string();
    }
    std::string beside(std::string_view name, const std::vector<LiveItem>& items = {},
                       std::uint64_t naming = 0) {
        return free_name_beside(dir(), name, {items, naming, paths_}).filename().string();
    }

    testing::TempDir tmp_{"free-name"};
    engine::PathTables paths_;
};

TEST_F(FreeName, FilesThatShareTheStemTakeIt) {
    touch("clip.mp4");
    touch("clip.en.vtt");
    touch("REPORT.PDF");
    touch("archive.tar.gz");
    touch(".bashrc");
    struct Row {
        const char* name;
        const char* result;
    };
    // A name is taken when some entry begins with its stem and a dot, in any letter case, so the
    // extension makes no difference. Only the last extension is split off, which puts the number
    // into "archive.tar (1).gz", and ".bashrc" has none, so its number goes to the end. "clip" is
    // taken because "clip.mp4" begins with "clip.".
    const Row rows[] = {
        {"clip.mkv", "clip (1).mkv"},
        {"report.pdf", "report (1).pdf"},
        {"archive.tar.gz", "archive.tar (1).gz"},
        {".bashrc", ".bashrc (1)"},
        {"new.bin", "new.bin"},
        {"cli.mp4", "cli.mp4"},  // a shorter stem is not taken by "clip..."
        {"clip", "clip (1)"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(free(row.name), row.result) << row.name;
        EXPECT_EQ(beside(row.name), row.result) << row.name;
    }
    EXPECT_EQ(free_name(dir(), "clip.mkv", {{}, 0, paths_}), dir() / "clip (1).mkv");
}

TEST_F(FreeName, CountsOnToTheFirstFreeNumber) {
    touch("clip (1).mp4");
    touch("clip (2).mp4");
    // Neither numbered file begins with "clip" and a dot.
    EXPECT_EQ(free("clip.mp4"), "clip.mp4");
    // With the plain name gone too, the count passes the taken 1 and 2 and stops at 3.
    touch("clip.mp4");
    EXPECT_EQ(free("clip.mp4"), "clip (3).mp4");
    // Takes number 3 despite its capitals and other extension, as numbered names follow the same
    // stem rule.
    touch("CLIP (3).txt");
    EXPECT_EQ(free("clip.mp4"), "clip (4).mp4");
}

TEST_F(FreeName, NamesHeldByRunningDownloadsAreTaken) {
    // Only the path tables know of this name; no file is created, so the claim alone must block
    // it.
    auto held = engine::claim_file_name(paths_, dir() / "movie.mp4");
    ASSERT_TRUE(held);
    EXPECT_EQ(free("movie.mp4"), "movie (1).mp4");
    // Any claimed file of the stem in the folder takes it, whatever its extension.
    EXPECT_EQ(beside("movie.mkv"), "movie (1).mkv");
    held->release();
    EXPECT_EQ(free("movie.mp4"), "movie.mp4");
}

TEST_F(FreeName, NumberingSearchIsBlockedByOtherListDownloadsUnlessTheyNumber) {
    std::vector<LiveItem> items = {other(1, "Song.mp3", model::DownloadStatus::Queued),
                                   other(2, "song (1).ogg", model::DownloadStatus::Stopped)};
    // The first item blocks "song" and the second "song (1)", though letter case and extension
    // differ, which leaves 2.
    EXPECT_EQ(free("song.mp3", items), "song (2).mp3");
    // A download that numbers itself at start can still move out of the way, so its name no longer
    // counts as taken.
    items[1].item.number_at_start = true;
    EXPECT_EQ(free("song.mp3", items), "song (1).mp3");
    // The download being named never blocks itself.
    EXPECT_EQ(free("song.mp3", items, 1), "song.mp3");
    // The folder is compared as a path, not as text.
    EXPECT_EQ(free_name(dir() / "", "song.mp3", {items, 0, paths_}).filename(), "song (1).mp3");
    items[1].item.number_at_start = false;
    items[1].item.dest = dir() / "." / "song (1).ogg";
    EXPECT_EQ(free_name(dir(), "song.mp3", {items, 0, paths_}).filename(), "song (2).mp3");
    // Numbering again, so that the next search depends only on the folder of the first item.
    items[1].item.number_at_start = true;
    // Downloads in another folder do not count.
    items[0].item.dest = dir() / "sub" / "song.mp3";
    EXPECT_EQ(free("song.mp3", items), "song.mp3");
}

TEST_F(FreeName, BesideSearchIsBlockedOnlyWhileTheOtherHoldsItsFile) {
    // Finished, but its file was deleted: it holds nothing.
    std::vector<LiveItem> items = {other(1, "data.bin", model::DownloadStatus::Complete)};
    EXPECT_EQ(beside("data.bin", items), "data.bin");
    // The same finished download still stops free_name, which asks for its place in the list and
    // not for its file.
    EXPECT_EQ(free("data.bin", items), "data (1).bin");
    items[0].item.number_at_start = true;
    EXPECT_EQ(free("data.bin", items), "data.bin");

    // A running one holds its file.
    items[0].memory.in_use = true;
    // Being in use outweighs both the Complete status and number_at_start, which is still set
    // here.
    EXPECT_EQ(beside("data.bin", items), "data (1).bin");
}

TEST_F(FreeName, AnotherDownloadNamedAsThisOnesSideFileTakesTheName) {
    // Queued, finished with its file gone, numbering: whatever its state, its file would be overwritten by
    // this one's part file or side file.
    std::vector<LiveItem> items = {other(1, "Clip.MP4.kzo.part", model::DownloadStatus::Complete),
                                   other(2, "clip (1).mp4.kzo.json", model::DownloadStatus::Queued)};
    // This would lift the ordinary block by a listed download, but not the one for part and side
    // files.
    items[1].item.number_at_start = true;
    // The first item blocks "clip.mp4" and the second "clip (1).mp4", so the count goes on to 2.
    EXPECT_EQ(free("clip.mp4", items), "clip (2).mp4");
    EXPECT_EQ(beside("clip.mp4", items), "clip (2).mp4");
    // A longer or another suffix is no side file of the name.
    items = {other(1, "clip.mp4.kzo.parts", model::DownloadStatus::Queued),
             other(2, "clip.mp4.part", model::DownloadStatus::Queued)};
    EXPECT_EQ(beside("clip.mp4", items), "clip.mp4");
}

// The status decides what is asked: a complete download needs its file on disk, a stopped one with
// 10 bytes holds its place without a look at the disk, and a fresh one needs a kept part with data
// or a matching side file.
TEST_F(FreeName, HoldsItsFileByStatusAndWhatIsOnDisk) {
    LiveItem done = other(1, "done.iso", model::DownloadStatus::Complete);
    EXPECT_FALSE(holds_its_file(done));
    touch("done.iso");
    EXPECT_TRUE(holds_its_file(done));

    LiveItem partial = other(2, "partial.iso", model::DownloadStatus::Stopped);
    partial.item.downloaded = 10;
    EXPECT_TRUE(holds_its_file(partial));

    LiveItem fresh = other(3, "fresh.iso", model::DownloadStatus::Queued);
    EXPECT_FALSE(holds_its_file(fresh));
    fresh.memory.kept_part = PartFileMark{fresh.item.dest, true};
    EXPECT_TRUE(holds_its_file(fresh));
    fresh.memory.kept_part->has_data = false;
    EXPECT_FALSE(holds_its_file(fresh));
    // A kept part of another path is not this place: the side file decides.
    fresh.memory.kept_part->path = dir() / "elsewhere.iso";
    // There is no side file in the folder, so nothing ties this download to the place.
    EXPECT_FALSE(place_matches(fresh));
}

TEST_F(FreeName, PlaceMatchesWhenTheSideFileNamesTheSameAddress) {
    LiveItem fresh = other(1, "video.mp4", model::DownloadStatus::Queued);
    engine::ResumeState state;
    state.url = fresh.item.url;
    state.dest = fresh.item.dest;
    // Written to disk next to the destination, since place_matches reads the side file from there.
    ASSERT_TRUE(engine::save_resume_state(state, engine::resume_file_path(fresh.item.dest)).has_value());
    EXPECT_TRUE(place_matches(fresh));
    EXPECT_TRUE(holds_its_file(fresh));
    // The side file also takes the stem for every search ("video.mp4.kzo.json" begins with "video.").
    EXPECT_EQ(free("video.mkv"), "video (1).mkv");

    // The side file still names the old address, so what lies there belongs to another download.
    fresh.item.url = "https://example.test/another";
    EXPECT_FALSE(place_matches(fresh));
    EXPECT_FALSE(holds_its_file(fresh));
}

TEST_F(FreeName, UnreadableFolderCountsAsEmpty) {
    fs::path missing = dir() / "not-there";
    EXPECT_EQ(free_name(missing, "a.txt", {{}, 0, paths_}), missing / "a.txt");
    EXPECT_TRUE(folder_names(missing).empty());
}

TEST_F(FreeName, ListingGivesLowerCasedNames) {
    touch("Ärger.TXT");
    touch("b");
    auto names = folder_names(dir());
    // A folder is listed in no fixed order. Sorted by bytes, "b" comes before "ä", whose UTF-8
    // form starts with a higher byte.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"b", "ärger.txt"}));
    FolderListing listing(dir());
    int count = 0;
    while (listing.next_entry_name()) ++count;
    EXPECT_EQ(count, 2);
    // Asking again after the end is allowed and goes on giving nothing.
    EXPECT_EQ(listing.next_entry_name(), std::nullopt);
}

TEST_F(FreeName, FittedSearchShortensOverlongNames) {
    // 304 characters with the extension, beyond the 255 that common file systems allow; the stem
    // must give way and the extension must stay.
    std::string longname(300, 'n');
    longname += ".bin";
    fs::path result = free_name_beside_fitted(dir(), longname, {{}, 0, paths_});
    EXPECT_EQ(result.parent_path(), dir());
    EXPECT_LT(result.filename().string().size(), longname.size());
    EXPECT_TRUE(result.filename().string().ends_with(".bin"));
    // A name that fits stays.
    EXPECT_EQ(free_name_beside_fitted(dir(), "short.bin", {{}, 0, paths_}), dir() / "short.bin");
}

}  // namespace
}  // namespace kzo::app
