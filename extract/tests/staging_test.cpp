/*
 * These tests follow a staging folder through its life: it is created inside the destination,
 * filled, then either dropped with its content or emptied into its final place. Creating one also
 * clears out folders left by processes that have ended, which is tested with real forked
 * processes. Moving out is checked by a table of cases covering folder modes and names already
 * taken. The staging folder must be gone afterwards in each of them.
 */
#include "extract/staging.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "extract/tests/fixtures.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::extract {
namespace {

namespace fs = std::filesystem;
using testing::write_bytes;

// The process id in the name is what tells a leftover from a folder still in use; a number follows
// the last dash.
std::string staging_prefix() {
    return ".kzo-extract-" + std::to_string(::getpid()) + "-";
}

TEST(StagingFolder, EachOneGetsItsOwnNameAndIsRemovedWhenDropped) {
    kzo::testing::TempDir dir;
    // Copied out of the block, since the folder objects no longer exist when the removal is
    // checked.
    fs::path first;
    {
        auto a = make_staging_folder(dir.path() / "dest");
        auto b = make_staging_folder(dir.path() / "dest");
        ASSERT_TRUE(a && b);
        EXPECT_NE(a->path(), b->path());
        EXPECT_TRUE(a->path().filename().string().starts_with(staging_prefix()));
        write_bytes(a->path() / "x" / "y", "data");
        first = a->path();
    }
    EXPECT_FALSE(fs::exists(first));
    // The destination didn't exist before the first call, so it was created along the way, and it
    // stays when the staging folders go.
    EXPECT_TRUE(fs::is_directory(dir.path() / "dest"));
    EXPECT_TRUE(fs::is_empty(dir.path() / "dest"));
}

struct MoveCase {
    const char* label;
    std::vector<std::string> staged;  // top-level files ("d/" for a folder holding one file)
    // In the table below, 0 puts a lone folder straight into the destination but gathers several
    // files in a named folder, 1 uses the named folder even for one file or none, and 2 never
    // does.
    FolderMode mode;
    std::vector<std::string> taken;  // already in the destination
    std::string folder;              // outcome folder, relative; "" for the destination itself
    // Counts files only: "docs/" with its one inner file gives 1.
    std::size_t files;
    // Counts names that had to change, not files: two files going into "Photos (1)" make one
    // clash.
    std::size_t clashes;
};

class MoveOut : public ::testing::TestWithParam<MoveCase> {};

// A process id that was in use a moment ago and is free now.
pid_t ended_process() {
    pid_t pid = ::fork();
    // _exit skips the exit handlers and buffered output that the child inherited from the test
    // program.
    if (pid == 0) ::_exit(0);
    // Until it is waited for, an ended child keeps its process id and would still look like an
    // existing process.
    int status = 0;
    ::waitpid(pid, &status, 0);
    return pid;
}

// The staging folder of an extraction whose program was killed halfway goes at the next extraction into
// that folder; those of this process, of a running copy of this program and what merely looks alike stay.
TEST(StagingFolder, WhatAnExtractionLeftWhenItsProgramWasKilledGoesNextTime) {
    kzo::testing::TempDir dir;
    const fs::path dest = dir.path() / "downloads";
    // A copy of this program that goes on running until the test ends it.
    int hold[2];
    ASSERT_EQ(::pipe(hold), 0);
    const pid_t copy = ::fork();
    // The child gives up its own write end; otherwise its read would never see the end of the pipe
    // when the test closes the other one, and the final wait would hang.
    if (copy == 0) {
        ::close(hold[1]);
        char c;
        (void)::read(hold[0], &c, 1);
        ::_exit(0);
    }
    ::close(hold[0]);
    // Taken after the fork above, so the running copy can't have been handed this same id.
    const pid_t gone = ended_process();
    struct Case {
        std::string name;
        bool stays;
    };
    const Case cases[] = {
        {".kzo-extract-" + std::to_string(gone) + "-0", false},
        {".kzo-extract-" + std::to_string(gone) + "-7", false},
        {staging_prefix() + "999", true},  // this process: another extraction may be running
        {".kzo-extract-" + std::to_string(copy) + "-0", true},
        {".kzo-extract-" + std::to_string(gone), true},
        {".kzo-extract-x-0", true},
        {"kzo-extract-" + std::to_string(gone) + "-0", true},
    };
    for (const Case& c : cases) write_bytes(dest / c.name / "big.bin", "half of a file");
    fs::create_directory_symlink(dest / (".kzo-extract-" + std::to_string(gone) + "-7"), dir.path() / "link");
    // A link whose name matches a leftover of the ended process, leading through a second link to
    // the -7 folder.
    fs::create_symlink(dir.path() / "link", dest / (".kzo-extract-" + std::to_string(gone) + "-8"));

    auto made = make_staging_folder(dest);
    ASSERT_TRUE(made);
    for (const Case& c : cases) EXPECT_EQ(fs::exists(dest / c.name), c.stays) << c.name;
    // Asks about the link itself, because exists() would follow it to the -7 folder, which is gone
    // by now.
    EXPECT_TRUE(fs::is_symlink(dest / (".kzo-extract-" + std::to_string(gone) + "-8")));  // never followed
    EXPECT_TRUE(fs::exists(made->path()));
    ::close(hold[1]);
    ::waitpid(copy, nullptr, 0);
}

TEST_P(MoveOut, PlacesItemsWithoutOverwriting) {
    const auto& c = GetParam();
    kzo::testing::TempDir dir;
    fs::path dest = dir.path();
    // Taken names are created as folders before the staging folder is made in the same place.
    for (const auto& t : c.taken) fs::create_directories(dest / t);
    auto staging = make_staging_folder(dest);
    ASSERT_TRUE(staging);
    for (const auto& s : c.staged) {
        if (s.ends_with("/"))
            write_bytes(staging->path() / s / "inner.txt", "in");
        else
            write_bytes(staging->path() / s, s);
    }
    // Kept now, because the staging object is moved from in the next call.
    fs::path staged = staging->path();
    std::vector<fs::path> reported;
    auto outcome = move_out_of_staging(std::move(*staging), "Photos", c.mode,
                                       [&](const fs::path& p) { reported.push_back(p); });
    ASSERT_TRUE(outcome) << outcome.error().display();
    // An empty name is handled apart, since dest / "" would add a trailing slash and no longer
    // equal dest.
    EXPECT_EQ(outcome->folder, c.folder.empty() ? dest : dest / c.folder) << c.label;
    EXPECT_EQ(outcome->files, c.files) << c.label;
    EXPECT_EQ(reported.size(), c.files) << c.label;
    EXPECT_EQ(outcome->clashes, c.clashes) << c.label;
    for (const auto& p : reported) EXPECT_TRUE(fs::is_regular_file(p)) << p;
    EXPECT_FALSE(fs::exists(staged)) << c.label;
}

// With "Photos" taken, for example, mode 0 places both files in "Photos (1)". Tests are named by
// index because the labels contain spaces and commas, which test names can't have.
INSTANTIATE_TEST_SUITE_P(
    Modes, MoveOut,
    ::testing::Values(MoveCase{"one folder, mode 0", {"docs/"}, 0, {}, "", 1, 0},
                      MoveCase{"one folder taken, mode 0", {"docs/"}, 0, {"docs"}, "", 1, 1},
                      MoveCase{"two files, mode 0", {"a.txt", "b.txt"}, 0, {}, "Photos", 2, 0},
                      MoveCase{
                          "two files, name taken", {"a.txt", "b.txt"}, 0, {"Photos"}, "Photos (1)", 2, 1},
                      MoveCase{"one file, mode 1", {"a.txt"}, 1, {}, "Photos", 1, 0},
                      MoveCase{"two files, mode 2", {"a.txt", "b.txt"}, 2, {}, "", 2, 0},
                      MoveCase{"empty, mode 0", {}, 0, {}, "", 0, 0},
                      MoveCase{"empty, mode 1", {}, 1, {}, "Photos", 0, 0}),
    [](const auto& param_info) { return "Case" + std::to_string(param_info.index); });

// The number goes before the extension, so a.txt becomes "a (1).txt". Mode 2 leaves the folder
// name "x" unused, and the callback may be empty.
TEST(MoveOut, ATakenFileNameGetsAFreeOneAndTheOldFileStays) {
    kzo::testing::TempDir dir;
    write_bytes(dir.path() / "a.txt", "old");
    auto staging = make_staging_folder(dir.path());
    ASSERT_TRUE(staging);
    write_bytes(staging->path() / "a.txt", "new");
    auto outcome = move_out_of_staging(std::move(*staging), "x", 2, {});
    ASSERT_TRUE(outcome);
    EXPECT_EQ(testing::read_bytes(dir.path() / "a.txt"), "old");
    EXPECT_EQ(testing::read_bytes(dir.path() / "a (1).txt"), "new");
}

}  // namespace
}  // namespace kzo::extract
