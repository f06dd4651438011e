/*
 * Checks how a name stored in an archive becomes a path on disk, and how the disk is examined
 * around that. The name tests run tables through check_entry_name and safe_file_name and touch no
 * files: the first gives either a relative path or a fixed reason text, the second gives a usable
 * file name. The other tests build a small tree in a TempDir of their own and put their questions
 * to unique_path, the two way checks, find_unsafe_entries and measure_tree, so no test depends on
 * another.
 */
#include "extract/entry_names.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <map>

#include "engine/naming/file_name.hpp"
#include "extract/tests/fixtures.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::extract {
namespace {

namespace fs = std::filesystem;
using testing::write_bytes;

// Joins n folders named d with slashes, so 3 gives "d/d/d" and 0 gives an empty name.
std::string repeat_components(int n) {
    std::string name;
    for (int i = 0; i < n; ++i) name += (i ? "/d" : "d");
    return name;
}

TEST(CheckEntryName, RefusesClimbingAbsoluteDriveAndDeepNames) {
    // The reason texts are compared in full. "a/../../b" goes down one folder and up two, so it
    // ends one above the start, while "./" is empty because nothing is left once the dot is
    // dropped.
    const std::pair<std::string, std::string> refused[] = {
        {"/etc/x", "absolute path"},
        {"\\x", "absolute path"},
        {"a/../../b", "goes outside the folder"},
        {"..\\evil.txt", "goes outside the folder"},
        {"C:/x", "drive or stream name"},
        {"a/b:zone", "drive or stream name"},
        {"./", "empty name"},
        {"", "empty name"},
        {repeat_components(65), "folders too deep"},
    };
    for (const auto& [name, reason] : refused) {
        auto r = check_entry_name(name, 64);
        // Stops the test here on a name that passed, because error() may only be read when there
        // is no value.
        ASSERT_FALSE(r.has_value()) << name;
        EXPECT_EQ(r.error(), reason) << name;
    }
}

TEST(CheckEntryName, MakesPlainRelativePaths) {
    // Empty and "." parts vanish, a backslash separates folders as a slash does, a dot at the end
    // of a folder name is dropped, and CON gets an underscore even with an ending after it.
    const std::pair<std::string, std::string> passed[] = {
        {"a//./b/", "a/b"},      {"a/b?.txt", "a/b_.txt"},
        {"docs./x", "docs/x"},   {"dir\\file.txt", "dir/file.txt"},
        {"CON.txt", "_CON.txt"},
    };
    for (const auto& [name, path] : passed) {
        auto r = check_entry_name(name, 64);
        ASSERT_TRUE(r.has_value()) << name << ": " << r.error();
        EXPECT_EQ(r->string(), path);
    }
    // The depth limit is inclusive: 64 parts pass at a limit of 64, and the 65 in the refused
    // table don't.
    EXPECT_TRUE(check_entry_name(repeat_components(64), 64).has_value());
}

TEST(SafeFileName, ReplacesReservedAndNeverGivesNothing) {
    EXPECT_EQ(engine::safe_file_name("a<b>c"), "a_b_c");
    EXPECT_EQ(engine::safe_file_name("x\x01y"), "x_y");
    EXPECT_EQ(engine::safe_file_name("..."), "download");
    // The literal is split in two because the letter b is also a hex digit and would otherwise be
    // read as part of the \x8B escape.
    EXPECT_EQ(engine::safe_file_name("a\xE2\x80\x8B"
                                     "b"),
              "ab");  // a zero-width space is dropped
    // Room is left in the 255-byte name limit for the side files' suffixes.
    EXPECT_EQ(engine::safe_file_name(std::string(300, 'n')).size(), engine::kMaxNameBytes);
    EXPECT_EQ(engine::safe_file_name("lpt1"), "_lpt1");
}

TEST(UniquePath, CountsUpBesideTakenNames) {
    kzo::testing::TempDir dir;
    // Both report.pdf and report (1).pdf are taken, so counting has to go on to 2.
    for (std::string name : {"x.tar.gz", ".profile", "README", "report.pdf", "report (1).pdf"})
        write_bytes(dir.path() / name, "x");
    // The number goes before the last ending only, and a name whose single dot comes first counts
    // as having no ending.
    EXPECT_EQ(unique_path(dir.path() / "x.tar.gz").filename(), "x.tar (1).gz");
    EXPECT_EQ(unique_path(dir.path() / ".profile").filename(), ".profile (1)");
    EXPECT_EQ(unique_path(dir.path() / "README").filename(), "README (1)");
    EXPECT_EQ(unique_path(dir.path() / "report.pdf").filename(), "report (2).pdf");
}

TEST(WayChecks, LinksAndFilesOnTheWayAreSeen) {
    kzo::testing::TempDir dir;
    fs::path root = dir.path() / "root";
    fs::create_directories(root / "plain");
    fs::create_directories(dir.path() / "elsewhere");
    fs::create_directory_symlink(dir.path() / "elsewhere", root / "a");
    write_bytes(root / "f", "x");
    // Nothing named b exists, so the answer has to come from the link a above it.
    EXPECT_TRUE(passes_through_link(root, root / "a" / "b"));
    EXPECT_FALSE(passes_through_link(root, root / "new" / "b"));
    EXPECT_FALSE(passes_through_link(root, root / "plain" / "b"));
    // A path that isn't under root at all is answered like one that goes through a link.
    EXPECT_TRUE(passes_through_link(root, dir.path() / "elsewhere"));
    EXPECT_TRUE(file_in_the_way(root, root / "f" / "b"));
    // A link counts as in the way even when it points to a folder.
    EXPECT_TRUE(file_in_the_way(root, root / "a" / "b"));
    EXPECT_FALSE(file_in_the_way(root, root / "plain" / "b"));
}

TEST(FindUnsafeEntries, ListsLinksAndAlteredNamesButNotPlainOnes) {
    kzo::testing::TempDir dir;
    fs::path root = dir.path();
    write_bytes(root / "docs" / "a.txt", "a");
    write_bytes(root / "docs" / "b?.txt", "b");
    fs::create_symlink("/etc/passwd", root / "docs" / "l");
    auto found = find_unsafe_entries(root, 64);
    ASSERT_TRUE(found.has_value());
    std::map<std::string, std::string> by_name;
    // Keyed by name so that the comparison doesn't depend on the order in which the folder is
    // walked.
    for (const auto& e : *found) by_name[e.name] = e.reason;
    EXPECT_EQ(by_name,
              (std::map<std::string, std::string>{{"docs/b?.txt", "unsafe name"}, {"docs/l", "link"}}));
}

TEST(MeasureTree, CountsEntriesAndBytesAndStopsAtALimit) {
    kzo::testing::TempDir dir;
    write_bytes(dir.path() / "a" / "x", std::string(100, 'x'));
    write_bytes(dir.path() / "b", std::string(50, 'y'));
    fs::create_symlink("/nonexistent", dir.path() / "l");
    TreeCounters counters;
    ASSERT_TRUE(measure_tree(dir.path(), counters, {}).has_value());
    // The four entries are the folder a, the file a/x, the file b and the link l. The link adds
    // nothing to the 100 + 50 bytes, and its missing target is no error.
    EXPECT_EQ(counters.entries, 4u);
    EXPECT_EQ(counters.bytes, 150u);

    TreeCounters few;
    // Four entries against a limit of 3, with 150 bytes well under 1000, so only the entry limit
    // can stop this walk.
    auto entries = measure_tree(dir.path(), few, {true, 1000, 3});
    ASSERT_FALSE(entries.has_value());
    EXPECT_EQ(entries.error().kind, ExtractErrorKind::TooManyEntries);
    TreeCounters small;
    // Here 150 bytes meet a limit of 120 while 100 entries are allowed, and the error carries the
    // limit that was passed.
    auto bytes = measure_tree(dir.path(), small, {true, 120, 100});
    ASSERT_FALSE(bytes.has_value());
    EXPECT_EQ(bytes.error().kind, ExtractErrorKind::TooLarge);
    EXPECT_EQ(bytes.error().limit, 120u);
}

}  // namespace
}  // namespace kzo::extract
