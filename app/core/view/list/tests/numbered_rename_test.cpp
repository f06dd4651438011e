/*
 * Checks how a download's file or folder gets a new name without replacing anything: the typed
 * name is checked, a taken name is numbered before its extension, and the move is made or refused.
 * The tests work on real files in temporary folders, or on a mounted vfat image for letter case.
 * Names in use come from two places, the disk and the claims kept in a PathTables, and each test
 * that moves or plans has its own table, so no claim carries over.
 */
#include "app/core/view/list/numbered_rename.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "engine/naming/suffixes.hpp"
#include "platform/files/fs_helpers.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::app {
namespace {

namespace fs = std::filesystem;

// The stream is a temporary, closed at the end of the statement, so the bytes are in the file
// before the caller's next step.
void write(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A file that can't be read gives a marker instead of an empty string, so a missing file can't
// pass for an empty one.
std::string read(const fs::path& path) {
    return platform::read_file(path).value_or("<none>");
}

// A small vfat image mounted through a loop device: a file system that ignores letter case.
class VfatMount {
  public:
    // The user check comes first, so without root no command runs at all. The commands are chained
    // with &&, so mounted_ becomes true only when the image was made, formatted and mounted.
    VfatMount() {
        const fs::path image = dir_.path() / "vfat.img";
        mount_point_ = dir_.path() / "mnt";
        fs::create_directories(mount_point_);
        const std::string make = "truncate -s 8M '" + image.string() + "' && mkfs.vfat '" + image.string() +
                                 "' >/dev/null 2>&1 && mount -o loop '" + image.string() + "' '" +
                                 mount_point_.string() + "' 2>/dev/null";
        mounted_ = ::geteuid() == 0 && std::system(make.c_str()) == 0;
    }
    // This body runs before dir_ is destroyed, so the image is unmounted before the folder holding
    // it is removed.
    ~VfatMount() {
        if (mounted_) (void)std::system(("umount '" + mount_point_.string() + "'").c_str());
    }
    bool mounted() const { return mounted_; }
    const fs::path& path() const { return mount_point_; }

  private:
    kzo::testing::TempDir dir_{"vfat"};
    fs::path mount_point_;
    bool mounted_ = false;
};

// The two parts joined give the name back, in its own spelling. A double extension counts only if
// something is left before it: "a.tar.gz" splits at ".tar.gz", but ".tar.gz" only at ".gz". A
// leading dot alone or a final dot starts no extension.
TEST(NumberedRename, NamesSplitBeforeTheirWholeExtension) {
    const std::pair<std::string, std::pair<std::string, std::string>> cases[] = {
        {"film.mkv", {"film", ".mkv"}},
        {"backup.tar.gz", {"backup", ".tar.gz"}},
        {"BACKUP.TAR.ZST", {"BACKUP", ".TAR.ZST"}},
        {"a.tar.gz", {"a", ".tar.gz"}},
        {".tar.gz", {".tar", ".gz"}},
        {"film.part01.rar", {"film", ".part01.rar"}},
        {"disk.7z.001", {"disk", ".7z.001"}},
        {"Season 1", {"Season 1", ""}},
        {".bashrc", {".bashrc", ""}},
        {"trailing.", {"trailing.", ""}},
    };
    for (const auto& [name, split] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(split_for_numbering(name), split);
    }
}

std::string repeated(std::string_view piece, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += piece;
    return out;
}

// Two limits apply, 200 characters and 255 bytes. 201 letters are only 201 bytes, yet break the
// first; 86 three-byte characters are 258 bytes and break the second. A name that is blank once
// trimmed gives monostate, which is neither a name nor a problem.
TEST(NumberedRename, TypedNamesAreCheckedTrimmed) {
    const std::pair<std::string, NameCheck> cases[] = {
        {"  report  ", std::string("report")},
        {"   ", std::monostate{}},
        {"notes.", NameProblem::Dots},
        {"..", NameProblem::Dots},
        {std::string(201, 'a'), NameProblem::TooLong},
        {std::string(200, 'a'), std::string(200, 'a')},
        {repeated("\u4e2d", 200), NameProblem::TooLong},   // 600 bytes: more than a file name takes
        {repeated("\u4e2d", 85), repeated("\u4e2d", 85)},  // 255 bytes
        {repeated("\u4e2d", 86), NameProblem::TooLong},
        {"a|b", NameProblem::BadCharacter},
        {"zero\u200bwidth", NameProblem::BadCharacter},
        {"tab\there", NameProblem::BadCharacter},
        {"con.txt", NameProblem::Reserved},
        {"LPT1", NameProblem::Reserved},
        {"COM\u00b2", NameProblem::Reserved},
        {"\xff\xfe", NameProblem::BadCharacter},
    };
    for (const auto& [text, want] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(check_new_name(text), want);
    }
}

TEST(NumberedRename, ATakenNameGetsTheFirstFreeNumberAndNothingIsReplaced) {
    const engine::PathTables paths;
    kzo::testing::TempDir tmp;
    write(tmp.path() / "film.mkv", "mine");
    write(tmp.path() / "movie.mkv", "theirs");
    write(tmp.path() / "movie (1).mkv.kzo.part", "running");  // a part file takes its name too
    // No file of this name exists on the disk, so only the claim in the table can make the move
    // pass over number 2.
    auto held = engine::claim_file_name(paths, tmp.path() / "movie (2).mkv");  // another download's name
    ASSERT_TRUE(held);
    // The plain name is on the disk, 1 belongs to the part file and 2 is claimed, so 3 is the
    // first free number.
    auto moved = move_to_numbered_destination(paths, tmp.path() / "film.mkv", tmp.path() / "movie.mkv",
                                              std::nullopt, false);
    ASSERT_TRUE(moved) << moved.error().text;
    EXPECT_EQ(*moved, tmp.path() / "movie (3).mkv");
    EXPECT_EQ(read(tmp.path() / "movie (3).mkv"), "mine");
    EXPECT_EQ(read(tmp.path() / "movie.mkv"), "theirs");
    EXPECT_FALSE(fs::exists(tmp.path() / "film.mkv"));
    EXPECT_FALSE(engine::is_file_name_claimed(paths, tmp.path() / "movie (3).mkv"));  // no claim stays behind

    // A folder is numbered as a whole, and a .tar.gz before its double extension.
    fs::create_directories(tmp.path() / "Season 1");
    // The dot matters: split as a file name, this would become "Season 1 (1).x". The last argument
    // of the move, true here, puts the number at the very end.
    fs::create_directories(tmp.path() / "Season 1.x");
    fs::create_directories(tmp.path() / "old");
    moved = move_to_numbered_destination(paths, tmp.path() / "old", tmp.path() / "Season 1.x", std::nullopt,
                                         true);
    ASSERT_TRUE(moved);
    EXPECT_EQ(*moved, tmp.path() / "Season 1.x (1)");
    write(tmp.path() / "data.tar.gz", "x");
    write(tmp.path() / "new.bin", "y");
    // The extension comes from the target, not from the source's ".bin".
    moved = move_to_numbered_destination(paths, tmp.path() / "new.bin", tmp.path() / "data.tar.gz",
                                         std::nullopt, false);
    ASSERT_TRUE(moved);
    EXPECT_EQ(*moved, tmp.path() / "data (1).tar.gz");
}

TEST(NumberedRename, RenamesStayInTheirFolderAndReportWhyNot) {
    const engine::PathTables paths;
    kzo::testing::TempDir tmp;
    write(tmp.path() / "a.bin", "a");
    fs::create_directories(tmp.path() / "sub");
    struct Case {
        fs::path source;
        fs::path target;
        std::string error;
    };
    const Case cases[] = {
        {tmp.path() / "a.bin", tmp.path() / "sub" / "a.bin",
         "target must be a single name in the same folder"},
        {"a.bin", "b.bin", "missing parent folder"},
        {tmp.path() / "gone.bin", tmp.path() / "b.bin", "No such file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target.string());
        auto moved = move_to_numbered_destination(paths, c.source, c.target, std::nullopt, false);
        ASSERT_FALSE(moved);
        // Only a part of the message is compared, so further words around it don't fail the test.
        EXPECT_NE(moved.error().text.find(c.error), std::string::npos) << moved.error().text;
    }
    EXPECT_EQ(read(tmp.path() / "a.bin"), "a");
}

TEST(NumberedRename, AReadOnlyFolderRefusesTheRenameAndKeepsTheFile) {
    const engine::PathTables paths;
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    kzo::testing::TempDir tmp;
    write(tmp.path() / "a.bin", "a");
    // Without write permission on the folder no entry in it can be renamed, though its files can
    // still be read.
    fs::permissions(tmp.path(), fs::perms::owner_read | fs::perms::owner_exec);
    auto moved =
        move_to_numbered_destination(paths, tmp.path() / "a.bin", tmp.path() / "b.bin", std::nullopt, false);
    // Restored before the assertion, because a failed ASSERT leaves the test at once and the
    // temporary folder could then not be emptied.
    fs::permissions(tmp.path(), fs::perms::owner_all);
    ASSERT_FALSE(moved);
    EXPECT_EQ(read(tmp.path() / "a.bin"), "a");
}

TEST(NumberedRename, ACaseOnlyRenameWorksWhereTheFileSystemIgnoresCase) {
    const engine::PathTables paths;
    VfatMount vfat;
    if (!vfat.mounted()) GTEST_SKIP() << "cannot mount a vfat image here (needs root and a loop device)";
    write(vfat.path() / "Movie.MKV", "film");
    write(vfat.path() / "other.bin", "other");
    // Makes sure both spellings reach one file. The target therefore seems to exist already, and
    // the move must see that it is the source itself instead of numbering it.
    ASSERT_TRUE(is_same_file(vfat.path() / "Movie.MKV", vfat.path() / "movie.mkv"));
    auto moved = move_to_numbered_destination(paths, vfat.path() / "Movie.MKV", vfat.path() / "movie.mkv",
                                              std::nullopt, false);
    ASSERT_TRUE(moved) << moved.error().text;
    EXPECT_EQ(*moved, vfat.path() / "movie.mkv");
    std::vector<std::string> names;
    // The listing shows the spelling that is stored; a look-up by path would succeed in either
    // case and prove nothing.
    for (const auto& entry : fs::directory_iterator(vfat.path()))
        names.push_back(entry.path().filename().string());
    // A directory is listed in no set order.
    std::ranges::sort(names);
    EXPECT_EQ(names, (std::vector<std::string>{"movie.mkv", "other.bin"}));  // no hop left behind
    EXPECT_EQ(read(vfat.path() / "movie.mkv"), "film");

    // Another file under the name in another case is a taken name, not the same file.
    moved = move_to_numbered_destination(paths, vfat.path() / "other.bin", vfat.path() / "MOVIE.MKV",
                                         std::nullopt, false);
    ASSERT_TRUE(moved) << moved.error().text;
    EXPECT_EQ(*moved, vfat.path() / "MOVIE (1).MKV");
    EXPECT_EQ(read(vfat.path() / "movie.mkv"), "film");
}

TEST(NumberedRename, APlanKeepsTheExtensionAndNumbersATakenName) {
    const engine::PathTables paths;
    kzo::testing::TempDir tmp;
    write(tmp.path() / "clip.mp4", "clip");
    write(tmp.path() / "new.mp4", "taken");
    auto plan = plan_rename(paths, tmp.path() / "clip.mp4", "Holiday", false);
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->target, tmp.path() / "Holiday.mp4");
    EXPECT_TRUE(plan->claim);
    EXPECT_TRUE(engine::is_file_name_claimed(paths, tmp.path() / "Holiday.mp4"));
    // Drops the first plan and the claim it carries before the next name is planned. The
    // assignment alone would destroy the old plan only after the new one had been worked out.
    plan.reset();
    // The typed extension matches the file's own apart from case, so it isn't added twice, and the
    // file's spelling of it is kept.
    plan = plan_rename(paths, tmp.path() / "clip.mp4", "holiday.MP4", false);
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->target, tmp.path() / "holiday.mp4");
    plan = plan_rename(paths, tmp.path() / "clip.mp4", "new.mp4", false);
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->target, tmp.path() / "new (1).mp4");
    EXPECT_FALSE(plan_rename(paths, tmp.path() / "clip.mp4", "clip.mp4", false));  // nothing to do
    // A name that fails the check gives no plan, just as an unchanged name does.
    EXPECT_FALSE(plan_rename(paths, tmp.path() / "clip.mp4", "a|b", false));
    // The path is still a file; the last argument alone makes this a folder's name, to which no
    // ".mp4" is added.
    plan = plan_rename(paths, tmp.path() / "clip.mp4", "Season 2", true);
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->target, tmp.path() / "Season 2");
}

}  // namespace
}  // namespace kzo::app
