/*
 * Checks how a download's byte range is divided among workers, using plain calls and no network or
 * real time. Most tests build a planner with fresh() or resumed(), hand out ranges with take(),
 * report progress with advance(), let go with release(), and compare the resulting segment list
 * and owners with exact numbers. Two further groups test free functions that decide how many
 * connections to open and which workers are slow. A final random run mixes the planner calls and
 * checks the same invariants after every step.
 */
#include "engine/plan/planner.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>

namespace kzo::engine {
namespace {

using std::chrono::milliseconds;

constexpr std::uint64_t kKiB = 1024;
constexpr std::uint64_t kMiB = 1024 * 1024;
// 12 KiB. The size matters to the expected split counts: 100 KiB halves three times down to
// 12,800, which still passes, while a further half of 6,400 would not.
constexpr std::uint64_t kMinSplit = 12'288;

// A speed of 0 means not measured, so the rule that spares an owner about to finish never applies
// and the tests see the split order alone.
std::uint64_t no_speed(WorkerId) {
    return 0;
}

// Takes with no speeds and no measured setup time, for tests where only sizes and positions should
// decide.
std::optional<Assignment> take(Planner& planner, WorkerId worker) {
    return planner.take(worker, no_speed, milliseconds{0});
}

// The list is sorted, covers [0, S) without overlap, every segment is consistent, and no two workers
// own the same segment.
void expect_invariants(const Planner& planner, WorkerId max_worker) {
    // The ASSERT macros only leave this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
    // stop the test as well.
    const auto& segments = planner.segments();
    ASSERT_FALSE(segments.empty());
    // The coverage check needs an end to compare with, so a planner of unknown size cannot be
    // passed here.
    ASSERT_TRUE(planner.size().has_value());
    std::uint64_t covered = 0;
    for (const Segment& s : segments) {
        ASSERT_EQ(s.start, covered) << "gap or overlap";
        ASSERT_LE(s.start, s.written);
        ASSERT_LE(s.written, s.end);
        covered = s.end;
    }
    ASSERT_EQ(covered, *planner.size());
    std::set<std::uint64_t> owned_starts;
    // max_worker is included. Ids that own nothing are worth passing too, since they must have no
    // end either.
    for (WorkerId w = 0; w <= max_worker; ++w) {
        const auto owned = planner.owned_by(w);
        if (!owned) {
            ASSERT_FALSE(planner.end_for(w).has_value());
            continue;
        }
        ASSERT_TRUE(owned_starts.insert(owned->start).second) << "two owners of " << owned->start;
        ASSERT_NE(std::find(segments.begin(), segments.end(), *owned), segments.end());
        ASSERT_EQ(planner.end_for(w), owned->end);
        // An empty segment contains no offset, so looking up its start could only find a
        // neighbour's owner or none.
        if (owned->start < owned->end) {
            ASSERT_EQ(planner.owner_of_offset(owned->start), w);
        }
    }
}

// Worker 0 owns the whole range from the start without a take(). Ends are exclusive, so the last
// byte has an owner and the offset equal to the size has none. A file of size 0 is complete at
// once.
TEST(Planner, FreshDownloadIsOneSegmentOfConnectionOne) {
    const auto planner = Planner::fresh(10 * kMiB, kMinSplit);
    EXPECT_EQ(planner.segments(), (std::vector<Segment>{{0, 0, 10 * kMiB}}));
    EXPECT_EQ(planner.owned_by(0), (Segment{0, 0, 10 * kMiB}));
    EXPECT_EQ(planner.end_for(0), 10 * kMiB);
    EXPECT_FALSE(planner.owned_by(1).has_value());
    EXPECT_EQ(planner.owner_of_offset(10 * kMiB - 1), WorkerId{0});
    EXPECT_FALSE(planner.owner_of_offset(10 * kMiB).has_value());
    EXPECT_FALSE(planner.complete());
    EXPECT_TRUE(Planner::fresh(0, kMinSplit).complete());
}

// Each take halves the range with the most left, and the newcomer gets the back half. After
// workers 1 to 3 there are four ranges of 25 MiB, which workers 4 to 7 then halve from the lowest
// start upwards.
TEST(Planner, EightWorkersHalveTheLargestRangeInTurn) {
    auto planner = Planner::fresh(100 * kMiB, kMinSplit);
    const std::vector<Assignment> expected = {
        {1, 50 * kMiB, 100 * kMiB, true},  // the whole file halved
        {2, 25 * kMiB, 50 * kMiB, true},   // two equal halves: the lower start goes first
        {3, 75 * kMiB, 100 * kMiB, true},      {4, 25 * kMiB / 2, 25 * kMiB, true},
        {5, 75 * kMiB / 2, 50 * kMiB, true},   {6, 125 * kMiB / 2, 75 * kMiB, true},
        {7, 175 * kMiB / 2, 100 * kMiB, true},
    };
    for (const Assignment& want : expected) {
        EXPECT_EQ(take(planner, want.worker), want) << "worker " << want.worker;
        ASSERT_NO_FATAL_FAILURE(expect_invariants(planner, 7));
    }
    ASSERT_EQ(planner.segments().size(), 8u);
    for (const Segment& s : planner.segments()) {
        EXPECT_EQ(s.end - s.start, 25 * kMiB / 2);
        // 12.5 MiB is 200 times 64 KiB, so these halves are aligned without any rounding.
        EXPECT_EQ(s.start % (64 * kKiB), 0u);
    }
    // The owner's end moved to the split point at once.
    EXPECT_EQ(planner.end_for(0), 25 * kMiB / 2);
    // Worker 1 began with [50, 100) MiB and was split twice, by worker 3 at 75 and by worker 6 at
    // 62.5.
    EXPECT_EQ(planner.end_for(1), 125 * kMiB / 2);
    EXPECT_EQ(planner.owner_of_offset(90 * kMiB), WorkerId{7});
}

// The split point is the written position plus half of what is left. From 1 MiB left upwards it is
// rounded up to a multiple of 64 KiB, unless that makes the back half too small.
TEST(Planner, SplitPointsOfLargeRangesAreAligned) {
    struct Case {
        std::string name;
        std::uint64_t size;
        Segment segment;
        std::uint64_t min_split;
        std::uint64_t split_at;
    };
    // First case: 10,385,760 bytes are left, so the middle is 100,000 + 5,192,880 = 5,292,880,
    // rounded up to 81 x 65,536 = 5,308,416. In the fourth, rounding 524,289 up to 589,824 would
    // leave 458,753 bytes, under the 500,000 minimum, so the plain half stands.
    const std::vector<Case> cases = {
        {"large, rounded up", 10 * kMiB, {0, 100'000, 10 * kMiB}, kMinSplit, 81 * 64 * kKiB},
        {"exactly 1 MiB left, rounded up", kMiB + 1, {0, 1, kMiB + 1}, kMinSplit, 9 * 64 * kKiB},
        {"below 1 MiB, the plain half", 600'000, {0, 1, 600'000}, kMinSplit, 300'000},
        {"rounding would shrink the back half below min_split", kMiB + 1, {0, 1, kMiB + 1}, 500'000, 524'289},
        {"half already aligned", 4 * kMiB, {0, 0, 4 * kMiB}, kMinSplit, 2 * kMiB},
    };
    for (const Case& c : cases) {
        auto planner = Planner::resumed(c.size, {c.segment}, c.min_split);
        // Resumed segments have no owner, so the first take hands over the saved segment from its
        // written position. Only the second take has to split.
        ASSERT_EQ(take(planner, 0), (Assignment{0, c.segment.written, c.segment.end, false})) << c.name;
        EXPECT_EQ(take(planner, 1), (Assignment{1, c.split_at, c.segment.end, true})) << c.name;
        EXPECT_EQ(planner.end_for(0), c.split_at) << c.name;
    }
}

// Both halves must reach min_split. 24,575 bytes would give a half of 12,287 and stay whole, while
// 24,576 gives two of 12,288 and splits.
TEST(Planner, NoSplitLeavesAHalfBelowMinSplit) {
    struct Case {
        std::uint64_t size;
        std::size_t splits;
    };
    const std::vector<Case> cases = {
        {20 * kKiB, 0},                              // a 20 KiB file stays on one connection
        {2 * kMinSplit - 1, 0}, {2 * kMinSplit, 1},  // two halves of exactly min_split
        {30 * kKiB, 1},         {100 * kKiB, 7},     // 51,200 -> 25,600 -> 12,800
    };
    for (const Case& c : cases) {
        auto planner = Planner::fresh(c.size, kMinSplit);
        std::size_t splits = 0;
        // Fifteen workers ask, more than the largest case can serve, so the count is set by the
        // sizes and not by running out of workers.
        for (WorkerId w = 1; w < 16; ++w) {
            if (const auto a = take(planner, w)) {
                EXPECT_TRUE(a->split);
                ++splits;
            }
        }
        EXPECT_EQ(splits, c.splits) << c.size;
        EXPECT_FALSE(planner.has_work_for_new_connection(no_speed, milliseconds{0})) << c.size;
        for (const Segment& s : planner.segments()) EXPECT_GE(s.end - s.start, kMinSplit) << c.size;
    }
}

// Splitting is pointless when the owner would finish before a new connection pays off. r is what
// the owner has left, v its speed and L the setup time, with 1 s standing in while the setup is 0.
// The comparison is strict: 10 MiB at 5 MiB/s takes exactly 2 s and is still split.
TEST(Planner, OwnerAboutToFinishIsNotSplit) {
    struct Case {
        std::string name;
        std::uint64_t speed;  // of worker 0, bytes/s
        milliseconds setup;
        bool splits;
    };
    // 10 MiB left; the rule is r / v < 2 x L.
    const std::vector<Case> cases = {
        {"speed unknown", 0, milliseconds{0}, true},
        {"done in 1.67 s, L 1 s while not measured", 6 * kMiB, milliseconds{0}, false},
        {"done in 2.5 s, L 1 s", 4 * kMiB, milliseconds{0}, true},
        {"done in exactly 2 x L", 5 * kMiB, milliseconds{0}, true},
        {"done in 1.67 s, measured L 0.5 s", 6 * kMiB, milliseconds{500}, true},
        {"done in 5 s, measured L 3 s", 2 * kMiB, milliseconds{3000}, false},
    };
    for (const Case& c : cases) {
        auto planner = Planner::fresh(10 * kMiB, kMinSplit);
        const auto speed_of = [&](WorkerId w) { return w == 0 ? c.speed : std::uint64_t{0}; };
        // Asked before take(), which changes the ranges. Both must reach the same answer, or a
        // connection would be opened with nothing to do.
        EXPECT_EQ(planner.has_work_for_new_connection(speed_of, c.setup), c.splits) << c.name;
        EXPECT_EQ(planner.take(1, speed_of, c.setup).has_value(), c.splits) << c.name;
        EXPECT_EQ(planner.end_for(0), c.splits ? 5 * kMiB : 10 * kMiB) << c.name;
    }
}

// Worker 0 has more left, but its 15 MiB at 100 MiB/s take 0.15 s, under the 2 s bound. Worker 1
// needs 10 s for its 10 MiB, so [20, 30) MiB is split at 25 instead.
TEST(Planner, FastOwnerOfTheLargestRangeIsPassedOverForASlowOne) {
    auto planner = Planner::fresh(30 * kMiB, kMinSplit);
    ASSERT_EQ(take(planner, 1), (Assignment{1, 15 * kMiB, 30 * kMiB, true}));
    planner.advance(1, 20 * kMiB);  // worker 1 has 10 MiB left, worker 0 15 MiB
    const auto speed_of = [](WorkerId w) { return w == 0 ? 100 * kMiB : kMiB; };
    EXPECT_EQ(planner.take(2, speed_of, milliseconds{0}), (Assignment{2, 25 * kMiB, 30 * kMiB, true}));
    EXPECT_EQ(planner.end_for(0), 15 * kMiB);
}

// Ranges nobody owns are handed out whole, by bytes left rather than by length, and the finished
// segment is skipped. On a tie the lower start wins, so 300,000 goes before 900,000.
TEST(Planner, UnownedWorkIsTakenBeforeSplittingLargestFirst) {
    const std::vector<Segment> side_file = {
        {0, 50'000, 300'000},               // 250,000 left
        {300'000, 300'000, 600'000},        // 300,000 left
        {600'000, 900'000, 900'000},        // done
        {900'000, 900'000, 1'200'000},      // 300,000 left, after the one above on a tie
        {1'200'000, 1'400'000, 1'500'000},  // 100,000 left
    };
    auto planner = Planner::resumed(1'500'000, side_file, kMinSplit);
    EXPECT_EQ(take(planner, 0), (Assignment{0, 300'000, 600'000, false}));
    EXPECT_EQ(take(planner, 1), (Assignment{1, 900'000, 1'200'000, false}));
    EXPECT_EQ(take(planner, 2), (Assignment{2, 50'000, 300'000, false}));
    EXPECT_EQ(take(planner, 3), (Assignment{3, 1'400'000, 1'500'000, false}));
    // No unowned work left: now the largest owned range is halved (worker 0's, the lowest of the ties).
    EXPECT_EQ(take(planner, 4), (Assignment{4, 450'000, 600'000, true}));
    ASSERT_NO_FATAL_FAILURE(expect_invariants(planner, 4));
}

TEST(Planner, ReleaseLeavesTheRestAsUnownedWork) {
    auto planner = Planner::fresh(kMiB, kMinSplit);
    ASSERT_EQ(take(planner, 1), (Assignment{1, 512 * kKiB, kMiB, true}));
    // advance() takes an absolute file position, not a count: this is 88 KiB into the segment that
    // starts at 512 KiB.
    planner.advance(1, 600 * kKiB);
    planner.release(1);
    EXPECT_FALSE(planner.owned_by(1).has_value());
    EXPECT_FALSE(planner.owner_of_offset(700 * kKiB).has_value());
    EXPECT_EQ(planner.segments()[1], (Segment{512 * kKiB, 600 * kKiB, kMiB}));
    EXPECT_EQ(planner.bytes_done(), 88 * kKiB);
    // The next worker continues where the released one stopped, without splitting anything.
    EXPECT_EQ(take(planner, 2), (Assignment{2, 600 * kKiB, kMiB, false}));
    // Worker 0 had more left than the released range, yet its end did not move, because unowned
    // work comes first.
    EXPECT_EQ(planner.end_for(0), 512 * kKiB);
}

TEST(Planner, AdvanceStaysWithinTheSegment) {
    auto planner = Planner::fresh(kMiB, kMinSplit);
    planner.advance(0, 100);
    planner.advance(0, 50);  // behind what is written: no change
    EXPECT_EQ(planner.owned_by(0), (Segment{0, 100, kMiB}));
    // (1,048,576 - 100) / 2 = 524,238, so m is 524,338.
    const std::uint64_t m = 100 + (kMiB - 100) / 2;  // under 1 MiB left: not aligned
    ASSERT_EQ(take(planner, 1), (Assignment{1, m, kMiB, true}));
    // Worker 0 read past the split point before it saw the split: those bytes are worker 1's.
    planner.advance(0, 700 * kKiB);
    EXPECT_EQ(planner.owned_by(0), (Segment{0, m, m}));
    EXPECT_EQ(planner.owned_by(1), (Segment{m, m, kMiB}));
    // Progress from a worker without a segment is ignored, so a late report after losing its range
    // does no harm.
    planner.advance(7, 10);  // owns nothing
    EXPECT_EQ(planner.bytes_done(), m);
}

// Finished segments side by side become one only when neither has an owner; merging earlier would
// take a segment away from a worker that still refers to it. Worker 1 gets [50, 100) KiB here and
// worker 2 gets [25, 50).
TEST(Planner, FinishedNeighboursMergeOnceReleased) {
    auto planner = Planner::fresh(100 * kKiB, kMinSplit);
    ASSERT_TRUE(take(planner, 1).has_value());
    ASSERT_TRUE(take(planner, 2).has_value());
    ASSERT_EQ(planner.segments().size(), 3u);
    planner.advance(0, 25 * kKiB);
    planner.advance(2, 50 * kKiB);
    planner.release(0);
    EXPECT_EQ(planner.segments().size(), 3u) << "worker 2 still owns its finished segment";
    planner.release(2);
    EXPECT_EQ(planner.segments(),
              (std::vector<Segment>{{0, 50 * kKiB, 50 * kKiB}, {50 * kKiB, 50 * kKiB, 100 * kKiB}}));
    // Half of the file is still unwritten, and worker 1's segment stays separate for that reason.
    EXPECT_FALSE(planner.complete());
    planner.advance(1, 100 * kKiB);
    planner.release(1);
    EXPECT_EQ(planner.segments(), (std::vector<Segment>{{0, 100 * kKiB, 100 * kKiB}}));
    EXPECT_TRUE(planner.complete());
    EXPECT_EQ(planner.bytes_done(), 100 * kKiB);
    // With everything written there is neither unowned work nor a range to halve.
    EXPECT_FALSE(take(planner, 3).has_value());
}

// A saved list may be in any order and need not fit the file. It is sorted, cut to the size,
// stripped of overlaps and filled up with unwritten segments until it covers the file exactly.
TEST(Planner, ResumedSegmentsAreValidated) {
    struct Case {
        std::string name;
        std::uint64_t size;
        std::vector<Segment> side_file;
        std::vector<Segment> segments;
    };
    // In the overlapping case {0, 300, 600} comes first and keeps its range, so the other starts
    // at 600 instead of 500 and keeps its written position of 650. Written positions outside their
    // segment move to the nearer bound: 900 becomes 500, and 0 becomes 500.
    const std::vector<Case> cases = {
        {"covering, kept", 1000, {{0, 10, 500}, {500, 700, 1000}}, {{0, 10, 500}, {500, 700, 1000}}},
        {"gaps become unwritten segments",
         1000,
         {{100, 150, 200}, {500, 500, 700}},
         {{0, 0, 100}, {100, 150, 200}, {200, 200, 500}, {500, 500, 700}, {700, 700, 1000}}},
        {"out of order, overlapping",
         1000,
         {{500, 650, 800}, {0, 300, 600}},
         {{0, 300, 600}, {600, 650, 800}, {800, 800, 1000}}},
        {"written outside its segment",
         1000,
         {{0, 900, 500}, {500, 0, 1000}},
         {{0, 500, 500}, {500, 500, 1000}}},
        {"beyond the size", 1000, {{0, 1500, 2000}, {2000, 2000, 3000}}, {{0, 1000, 1000}}},
        {"finished neighbours merged",
         1000,
         {{0, 100, 100}, {100, 400, 400}, {400, 450, 1000}},
         {{0, 400, 400}, {400, 450, 1000}}},
        {"nothing saved", 1000, {}, {{0, 0, 1000}}},
        {"empty file", 0, {}, {{0, 0, 0}}},
    };
    for (const Case& c : cases) {
        const auto planner = Planner::resumed(c.size, c.side_file, kMinSplit);
        EXPECT_EQ(planner.segments(), c.segments) << c.name;
        // Saved progress carries no owners; every worker has to call take() first, worker 0
        // included.
        for (WorkerId w = 0; w < 4; ++w) EXPECT_FALSE(planner.owned_by(w).has_value()) << c.name;
        ASSERT_NO_FATAL_FAILURE(expect_invariants(planner, 4));
    }
    // An empty file still has one segment, {0, 0, 0}, so the list is never empty, and it counts as
    // complete with nothing written.
    EXPECT_TRUE(Planner::resumed(0, {}, kMinSplit).complete());
    EXPECT_TRUE(Planner::resumed(1000, {{0, 1000, 1000}}, kMinSplit).complete());
}

// Worker 0's segment is stretched to the end of the file and the other owners lose theirs. Their
// progress goes too: worker 1 had written 1 MiB from 5 MiB on, and bytes_done drops from 2 MiB to
// 1 MiB.
TEST(Planner, CollapseGivesTheRestOfTheFileToOneStream) {
    auto planner = Planner::fresh(10 * kMiB, kMinSplit);
    for (WorkerId w = 1; w <= 3; ++w) ASSERT_TRUE(take(planner, w).has_value());
    planner.advance(0, kMiB);
    planner.advance(1, 6 * kMiB);
    planner.collapse_into(0);
    EXPECT_EQ(planner.segments(), (std::vector<Segment>{{0, kMiB, 10 * kMiB}}));
    EXPECT_EQ(planner.end_for(0), 10 * kMiB);
    for (WorkerId w = 1; w <= 3; ++w) EXPECT_FALSE(planner.owned_by(w).has_value());
    EXPECT_EQ(planner.bytes_done(), kMiB);
}

// Segments before the chosen worker's own are kept, as its stream never passes over them again.
// The 100 bytes written from 700 on lie ahead of it and are given up.
TEST(Planner, CollapseKeepsTheFinishedBytesBeforeTheStream) {
    auto planner = Planner::resumed(1000, {{0, 400, 400}, {400, 500, 700}, {700, 800, 1000}}, 10);
    ASSERT_EQ(take(planner, 0), (Assignment{0, 500, 700, false}));
    ASSERT_EQ(take(planner, 1), (Assignment{1, 800, 1000, false}));
    planner.collapse_into(0);
    EXPECT_EQ(planner.segments(), (std::vector<Segment>{{0, 400, 400}, {400, 500, 1000}}));
    EXPECT_FALSE(planner.owned_by(1).has_value());
    // Collapsing into a worker without a segment changes nothing, rather than dropping the ranges
    // of the others.
    planner.collapse_into(5);  // owns nothing
    EXPECT_EQ(planner.segments().size(), 2u);
}

// Without a size the single segment's end follows its written position, so the segment alone
// always looks finished. Completion therefore also depends on the size being known, and the
// owner's limit is kNoEnd.
TEST(Planner, UnknownSizeGrowsWithTheStream) {
    auto planner = Planner::fresh(std::nullopt, kMinSplit);
    EXPECT_EQ(planner.segments(), (std::vector<Segment>{{0, 0, 0}}));
    EXPECT_EQ(planner.end_for(0), kNoEnd);
    planner.advance(0, 5 * kMiB);
    EXPECT_EQ(planner.segments(), (std::vector<Segment>{{0, 5 * kMiB, 5 * kMiB}}));
    EXPECT_EQ(planner.bytes_done(), 5 * kMiB);
    // Far beyond what is written, yet owned: with no known end, the stream holds all that follows.
    EXPECT_EQ(planner.owner_of_offset(50 * kMiB), WorkerId{0});
    EXPECT_FALSE(planner.complete()) << "the end of the body is not known yet";
    EXPECT_FALSE(planner.has_work_for_new_connection(no_speed, milliseconds{0}));
    // There is no middle to split at while the end is unknown, so a second connection has nothing
    // to do.
    EXPECT_FALSE(take(planner, 1).has_value());

    planner.set_size(5 * kMiB);
    EXPECT_EQ(planner.size(), 5 * kMiB);
    EXPECT_TRUE(planner.complete());
    EXPECT_EQ(planner.end_for(0), 5 * kMiB);
    // The first size set is final; a later, different one is ignored.
    planner.set_size(7 * kMiB);  // already known
    EXPECT_EQ(planner.size(), 5 * kMiB);
}

// With a known size a release keeps the written bytes. Here the next worker begins at 0 and the
// 4000 bytes no longer count.
TEST(Planner, UnknownSizeStartsOverAfterTheStreamLetGo) {
    auto planner = Planner::fresh(std::nullopt, kMinSplit);
    planner.advance(0, 4000);
    planner.release(0);
    EXPECT_TRUE(planner.has_work_for_new_connection(no_speed, milliseconds{0}));
    EXPECT_EQ(take(planner, 1), (Assignment{1, 0, kNoEnd, false}));
    EXPECT_EQ(planner.segments(), (std::vector<Segment>{{0, 0, 0}}));
    EXPECT_EQ(planner.bytes_done(), 0u);
}

// The result is the smaller of two gaps: limit less working and connecting, and max_connecting
// less connecting. With 5 working and a limit of 8 that is 3. A negative gap must give 0, since
// the counts are unsigned and 8 - 9 would wrap to a huge number.
TEST(ConnectionsToOpen, LimitAndRampUp) {
    struct Case {
        std::uint32_t working, connecting, limit, open;
    };
    const std::vector<Case> cases = {
        {1, 0, 8, 4},                // ramp-up caps the burst
        {1, 1, 8, 3}, {5, 0, 8, 3},  // the limit caps it
        {8, 0, 8, 0}, {9, 0, 8, 0},  // limit lowered below the working count
        {1, 4, 8, 0}, {2, 5, 8, 0}, {0, 0, 1, 1},
    };
    const PlannerTuning tuning;
    for (const Case& c : cases) {
        EXPECT_EQ(connections_to_open(c.working, c.connecting, c.limit, tuning), c.open)
            << c.working << " working, " << c.connecting << " connecting, limit " << c.limit;
    }
    PlannerTuning two;
    two.max_connecting = 2;
    EXPECT_EQ(connections_to_open(1, 0, 8, two), 2u);
}

// A worker is slow when its speed is below a tenth of the median of the others, but only if enough
// workers are receiving, no speed limit is on, it has received long enough, has enough left and
// has not reconnected too often.
TEST(SlowWorkers, RuleCases) {
    const milliseconds long_enough{8000};
    // One byte above the bound: a worker with exactly 4 x min_split left is spared.
    const std::uint64_t big = 4 * kMinSplit + 1;
    // Passes every condition except possibly the speed, so cases built from it alone test the
    // comparison.
    auto sample = [&](WorkerId w, std::uint64_t speed) {
        return WorkerSample{w, long_enough, speed, big, 0};
    };
    struct Case {
        std::string name;
        std::vector<WorkerSample> samples;
        bool limited;
        std::vector<WorkerId> slow;
    };
    // The worker's own speed is left out of its median. With 24 against {100, 200, 300, 1000} the
    // bound is 25 and it is slow; counting itself, the median would be 200, the bound 20, and it
    // would stay. When all are stalled, 0 is not below 0, so none is dropped.
    const std::vector<Case> cases = {
        {"below a tenth of the median",
         {sample(0, 100), sample(1, 100), sample(2, 100), sample(3, 9)},
         false,
         {3}},
        {"exactly a tenth", {sample(0, 100), sample(1, 100), sample(2, 10)}, false, {}},
        // The others' median of {100, 200, 300, 1000} is 250.
        {"even count: mean of the middle two, below",
         {sample(0, 24), sample(1, 100), sample(2, 200), sample(3, 300), sample(4, 1000)},
         false,
         {0}},
        {"even count: mean of the middle two, above",
         {sample(0, 26), sample(1, 100), sample(2, 200), sample(3, 300), sample(4, 1000)},
         false,
         {}},
        {"median, not mean: one fast outlier",
         {sample(0, 100), sample(1, 100), sample(2, 20), sample(3, 100'000)},
         false,
         {}},
        {"several slow at once",
         {sample(0, 1), sample(1, 1), sample(2, 100), sample(3, 100), sample(4, 100)},
         false,
         {0, 1}},
        {"only two receiving", {sample(0, 100), sample(1, 1)}, false, {}},
        {"a speed limit is on", {sample(0, 100), sample(1, 100), sample(2, 1)}, true, {}},
        {"not receiving long enough",
         {sample(0, 100), sample(1, 100), WorkerSample{2, milliseconds{7999}, 1, big, 0}},
         false,
         {}},
        {"receiving exactly long enough",
         {sample(0, 100), sample(1, 100), WorkerSample{2, milliseconds{8000}, 1, big, 0}},
         false,
         {2}},
        {"too little left to be worth it",
         {sample(0, 100), sample(1, 100), WorkerSample{2, long_enough, 1, 4 * kMinSplit, 0}},
         false,
         {}},
        {"reconnected twice in the window",
         {sample(0, 100), sample(1, 100), WorkerSample{2, long_enough, 1, big, 2}},
         false,
         {}},
        {"reconnected once",
         {sample(0, 100), sample(1, 100), WorkerSample{2, long_enough, 1, big, 1}},
         false,
         {2}},
        {"every one stalled", {sample(0, 0), sample(1, 0), sample(2, 0)}, false, {}},
    };
    const PlannerTuning tuning;
    for (const Case& c : cases) {
        EXPECT_EQ(find_slow_workers(c.samples, kMinSplit, c.limited, tuning), c.slow) << c.name;
    }
}

TEST(SlowWorkers, ConnectionOneAloneIsNeverDropped) {
    PlannerTuning tuning;
    // Lifts the rule on how many must be receiving, so that the lone worker is spared only because
    // there are no others to compare it with.
    tuning.slow_min_receiving = 1;
    const WorkerSample only{0, milliseconds{60'000}, 1, 100 * kMiB, 0};
    EXPECT_TRUE(find_slow_workers({only}, kMinSplit, false, tuning).empty());
    // With others it is judged like any connection.
    const std::vector<WorkerSample> three = {
        only, {1, milliseconds{60'000}, 1000, kMiB, 0}, {2, milliseconds{60'000}, 1000, kMiB, 0}};
    // The others' median is 1000, so the bound is 100 and a speed of 1 falls below it.
    EXPECT_EQ(find_slow_workers(three, kMinSplit, false, tuning), (std::vector<WorkerId>{0}));
}

// Random runs of the task's calls keep the list consistent, never lose written bytes, and always end with
// the whole file.
TEST(Planner, RandomSequencesKeepTheInvariants) {
    // The seed is fixed so that a failure can be repeated with the same standard library; the
    // distribution's results may differ between libraries.
    std::mt19937_64 rng(20240611);
    constexpr WorkerId kWorkers = 8;
    // Gives 0 to n - 1. n must not be 0, since n - 1 would wrap round.
    auto below = [&](std::uint64_t n) { return std::uniform_int_distribution<std::uint64_t>(0, n - 1)(rng); };
    for (int run = 0; run < 6; ++run) {
        // Run 0 uses 20 KiB, less than two minimum halves, so it covers a file that can never be
        // split.
        const std::uint64_t size = run == 0 ? 20 * kKiB : 1 + below(64 * kMiB);
        const std::uint64_t min_split = run % 2 == 0 ? kMinSplit : 1 + below(256 * kKiB);
        std::optional<Planner> start;
        // Runs 2 and 5 start from a made-up side file, the others from a fresh download.
        if (run % 3 == 2) {
            std::vector<Segment> side;
            for (std::uint64_t at = 0; at < size;) {
                const std::uint64_t end = std::min(size, at + 1 + below(size / 3 + 1));
                side.push_back({at, at + below(end - at + 1), end});
                // A gap may carry `at` past the size, which just ends the loop; resumed() fills
                // both gaps and a missing tail.
                at = end + (below(4) == 0 ? below(kMiB) : 0);  // gaps now and then
            }
            start = Planner::resumed(size, side, min_split);
        } else {
            start = Planner::fresh(size, min_split);
        }
        Planner& planner = *start;
        std::map<WorkerId, std::uint64_t> speeds;
        // A worker with no entry gets 0, the value for an unmeasured speed.
        auto speed_of = [&](WorkerId w) { return speeds[w]; };
        std::uint64_t done = planner.bytes_done();
        for (int step = 0; step < 3000; ++step) {
            const WorkerId w = static_cast<WorkerId>(below(kWorkers));
            switch (below(6)) {
                case 0:
                case 1:
                case 2:
                    if (const auto owned = planner.owned_by(w)) {
                        const std::uint64_t r = owned->remaining();
                        // Goes past the end now and then, by up to a quarter of the rest plus one
                        // byte, to exercise the cut at the segment's end.
                        planner.advance(w, owned->written + (r == 0 ? 0 : below(r + r / 4 + 2)));
                    }
                    break;
                case 3: {
                    // The trial take runs on a copy, under an id that never owns anything in the
                    // real planner, so it stands for a new connection and leaves the run
                    // unchanged.
                    Planner copy = planner;
                    const bool could = planner.has_work_for_new_connection(speed_of, milliseconds{200});
                    ASSERT_EQ(copy.take(kWorkers, speed_of, milliseconds{200}).has_value(), could);
                    // w may already own a range. After a successful take the range it holds must
                    // be the one assigned, starting at the first unwritten byte.
                    if (const auto a = planner.take(w, speed_of, milliseconds{200})) {
                        ASSERT_EQ(a->worker, w);
                        ASSERT_LT(a->start, a->end);
                        const auto owned = planner.owned_by(w);
                        ASSERT_TRUE(owned.has_value());
                        ASSERT_EQ(owned->written, a->start);
                        ASSERT_EQ(owned->end, a->end);
                        ASSERT_EQ(planner.end_for(w), a->end);
                        if (a->split) {
                            ASSERT_GE(a->end - a->start, min_split);
                        }
                    }
                    break;
                }
                case 4:
                    // Often called for a worker that owns nothing, which must change nothing.
                    planner.release(w);
                    break;
                case 5:
                    speeds[w] = below(2) == 0 ? 0 : below(64 * kMiB);
                    break;
            }
            ASSERT_NO_FATAL_FAILURE(expect_invariants(planner, kWorkers));
            // Holds because the size is known and nothing here collapses the ranges; both of those
            // paths may give up written bytes.
            ASSERT_GE(planner.bytes_done(), done) << "written bytes were lost at step " << step;
            done = planner.bytes_done();
        }
        // Drive it to the end: every worker finishes what it owns and takes more until nothing is left.
        speeds.clear();
        for (int round = 0; !planner.complete(); ++round) {
            // Turns a planner that stops making progress into a failed test instead of an endless
            // loop.
            ASSERT_LT(round, 10'000);
            for (WorkerId w = 0; w < kWorkers; ++w) {
                if (const auto owned = planner.owned_by(w)) planner.advance(w, owned->end);
                // Called without a release first, so take() has to move a worker on from the range
                // it has just finished.
                planner.take(w, speed_of, milliseconds{0});
            }
        }
        // Finished segments stay apart while they are owned; only after these releases can they
        // merge into the single one expected below.
        for (WorkerId w = 0; w < kWorkers; ++w) planner.release(w);
        EXPECT_EQ(planner.bytes_done(), size);
        EXPECT_EQ(planner.segments(), (std::vector<Segment>{{0, size, size}}));
    }
}

}  // namespace
}  // namespace kzo::engine
