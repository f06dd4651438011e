/*
 * Checks that a name has a single holder however its path is written, that moves and releases give
 * it back exactly once, and that the stem search ignores case but keeps to one folder. The claims
 * are made on paths in a temporary folder or the working folder, without creating the files. One
 * test races two threads for the same name to cover the locking.
 */
#include "engine/paths/claims.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>
#include <vector>

#include "testing/temp_dir.hpp"

namespace kzo::engine {
namespace {

namespace fs = std::filesystem;

TEST(NameClaims, OneHolderPerNormalisedPath) {
    const PathTables tables;
    testing::TempDir dir;
    fs::path target = dir.path() / "movie.mp4";
    auto claim = claim_file_name(tables, dir.path() / "sub" / ".." / "." / "movie.mp4");
    ASSERT_TRUE(claim);
    EXPECT_EQ(claim->path(), target);
    EXPECT_TRUE(is_file_name_claimed(tables, target));
    // The refused attempt creates no NameClaim, so nothing is released and the first claim stays
    // in place.
    EXPECT_FALSE(claim_file_name(tables, target));
    // Case matters here: another spelling is another file.
    EXPECT_FALSE(is_file_name_claimed(tables, dir.path() / "Movie.mp4"));

    claim->release();
    EXPECT_FALSE(is_file_name_claimed(tables, target));
    claim->release();  // a second release does nothing
    auto again = claim_file_name(tables, target);
    EXPECT_TRUE(again);
}

TEST(NameClaims, RelativePathsMeetTheirAbsoluteForm) {
    const PathTables tables;
    auto claim = claim_file_name(tables, "kzo-claims-relative-name.bin");
    ASSERT_TRUE(claim);
    EXPECT_TRUE(claim->path().is_absolute());
    // The relative name was made absolute against the working folder at claim time, so the two
    // meet only while that folder stays the same.
    EXPECT_TRUE(is_file_name_claimed(tables, fs::current_path() / "kzo-claims-relative-name.bin"));
}

TEST(NameClaims, MovingHandsTheClaimOver) {
    const PathTables tables;
    testing::TempDir dir;
    fs::path a = dir.path() / "a";
    fs::path b = dir.path() / "b";
    {
        auto first = claim_file_name(tables, a);
        ASSERT_TRUE(first);
        NameClaim moved = std::move(*first);
        // After the move the optional still contains a NameClaim, but one without a table;
        // destroying it must leave the name claimed by `moved`.
        first.reset();  // the moved-from claim releases nothing
        EXPECT_TRUE(is_file_name_claimed(tables, a));

        auto other = claim_file_name(tables, b);
        ASSERT_TRUE(other);
        moved = std::move(*other);  // the old name goes back when the claim takes a new one
        EXPECT_FALSE(is_file_name_claimed(tables, a));
        EXPECT_TRUE(is_file_name_claimed(tables, b));
        EXPECT_EQ(moved.path(), b);
    }
    // The destructor of `moved` gave the name back at the end of the block; `other` had nothing
    // left to release.
    EXPECT_FALSE(is_file_name_claimed(tables, b));
}

TEST(NameClaims, TwoThreadsRacingOneNameGiveOneWinner) {
    const PathTables tables;
    testing::TempDir dir;
    for (int round = 0; round < 200; ++round) {
        fs::path target = dir.path() / ("race-" + std::to_string(round));
        // The latch holds each thread until both have arrived, which makes it likely that the two
        // claims overlap.
        std::latch start(2);
        std::atomic<int> wins = 0;
        std::vector<std::optional<NameClaim>> held(2);
        auto racer = [&](std::size_t i) {
            start.arrive_and_wait();
            // Each thread writes only its own slot, so the vector needs no lock. The claim has to
            // outlive the racer: as a local it would be released on return, and the slower thread
            // could then win as well, making two wins.
            held[i] = claim_file_name(tables, target);
            if (held[i]) ++wins;
        };
        std::thread t0(racer, 0);
        std::thread t1(racer, 1);
        t0.join();
        t1.join();
        ASSERT_EQ(wins.load(), 1) << "round " << round;
        // Destroys the winner's claim, so the check below sees the name free again.
        held.clear();
        EXPECT_FALSE(is_file_name_claimed(tables, target));
    }
}

TEST(StemClaimedInFolder, MatchesTheStemAndItsExtensionsInLowerCase) {
    const PathTables tables;
    testing::TempDir dir;
    auto movie = claim_file_name(tables, dir.path() / "Movie.Part1.MP4");
    // The accented capitals check that lower-casing works on whole characters rather than only on
    // ASCII; the search below uses the small letters.
    auto ete = claim_file_name(tables, dir.path() / "\u00C9T\u00C9.txt");
    auto inner = claim_file_name(tables, dir.path() / "sub" / "inner.mp4");
    ASSERT_TRUE(movie && ete && inner);

    EXPECT_TRUE(stem_claimed_in_folder(tables, dir.path(), "movie"));
    EXPECT_TRUE(stem_claimed_in_folder(tables, dir.path(), "MOVIE.part1"));
    EXPECT_TRUE(stem_claimed_in_folder(tables, dir.path(), "movie.part1.mp4"));
    // Appending an empty part leaves a trailing separator on the folder, which the search must
    // strip before comparing it with a claimed file's parent.
    EXPECT_TRUE(stem_claimed_in_folder(tables, dir.path() / "", "movie"));
    EXPECT_TRUE(stem_claimed_in_folder(tables, dir.path(), "\u00E9t\u00E9"));
    EXPECT_FALSE(stem_claimed_in_folder(tables, dir.path(), "mov"));
    EXPECT_FALSE(stem_claimed_in_folder(tables, dir.path(), "movie.part"));
    // The parent of "inner.mp4" is "sub", and only files directly in the folder count, so the
    // search does not go down into it.
    EXPECT_FALSE(stem_claimed_in_folder(tables, dir.path(), "inner"));
    EXPECT_TRUE(stem_claimed_in_folder(tables, dir.path() / "sub", "inner"));
    EXPECT_TRUE(stem_claimed_in_folder(tables, dir.path() / "sub", "INNER"));

    movie->release();
    // The search reads the current set, so a released name stops matching at once.
    EXPECT_FALSE(stem_claimed_in_folder(tables, dir.path(), "movie"));
}

}  // namespace
}  // namespace kzo::engine
