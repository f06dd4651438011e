// The planner's end game: an idle connection races the slowest owner for its tail.

#include <gtest/gtest.h>

#include "engine/plan/planner.hpp"

namespace kzo::engine {
namespace {

using std::chrono::milliseconds;

constexpr std::uint64_t kKiB = 1024;
constexpr std::uint64_t kMiB = 1024 * 1024;

// Worker 0 finished [0, 1 MiB) and let go; worker 1 owns [1 MiB, 2 MiB) and wrote 100 KiB of it. With a
// min_split of 600 KiB nothing can be halved any more.
Planner tail_left() {
    Planner planner = Planner::fresh(2 * kMiB, 600 * kKiB);
    auto split = planner.take(
        1, [](WorkerId) { return std::uint64_t{0}; }, milliseconds{0});
    EXPECT_TRUE(split);
    EXPECT_EQ(split->start, 1 * kMiB);
    planner.advance(0, 1 * kMiB);
    planner.release(0);
    planner.advance(1, 1 * kMiB + 100 * kKiB);
    EXPECT_FALSE(
        planner.has_work_for_new_connection([](WorkerId) { return std::uint64_t{0}; }, milliseconds{0}));
    return planner;
}

TEST(EndGame, AnIdleConnectionRacesTheSlowOwnerAndTheLargerFrontierCounts) {
    Planner planner = tail_left();
    auto speed = [](WorkerId w) { return w == 1 ? 16 * kKiB : 0; };
    const auto tail = planner.take_tail(0, speed);
    ASSERT_TRUE(tail);
    EXPECT_EQ(*tail, (Assignment{0, 1 * kMiB + 100 * kKiB, 2 * kMiB, false}));
    EXPECT_EQ(planner.racer_of(0), WorkerId{1});
    EXPECT_EQ(planner.racer_of(1), WorkerId{0});
    EXPECT_EQ(planner.end_for(0), 2 * kMiB);
    // A raced segment gets no third reader.
    EXPECT_FALSE(planner.take_tail(2, speed));

    planner.advance(0, 1 * kMiB + 900 * kKiB);  // the racer is ahead
    planner.advance(1, 1 * kMiB + 200 * kKiB);  // the owner's frontier is behind: nothing changes
    EXPECT_EQ(planner.owned_by(1)->written, 1 * kMiB + 900 * kKiB);
    EXPECT_EQ(planner.bytes_done(), 1 * kMiB + 900 * kKiB);
    planner.advance(0, 2 * kMiB);
    EXPECT_TRUE(planner.complete());
    planner.release(0);
    planner.release(1);
    EXPECT_EQ(planner.segments().size(), 1u);
    EXPECT_FALSE(planner.racer_of(1));
}

TEST(EndGame, TheRacerCarriesOnWhenTheOwnerLetsGo) {
    Planner planner = tail_left();
    ASSERT_TRUE(planner.take_tail(0, [](WorkerId) { return 1 * kKiB; }));
    planner.release(1);  // the slow owner failed
    EXPECT_EQ(planner.owned_by(0)->start, 1 * kMiB);
    EXPECT_FALSE(planner.racer_of(0));
    // Its range is not up for grabs: the racer owns it now.
    EXPECT_FALSE(planner.take(
        2, [](WorkerId) { return std::uint64_t{0}; }, milliseconds{0}));
}

TEST(EndGame, OnlyASlowMeasuredOwnerWithASmallTailIsRaced) {
    struct Case {
        const char* name;
        std::uint64_t owner_speed;
        std::uint64_t max_tail;
        bool raced;
    };
    const Case cases[] = {
        {"done within five seconds", 400 * kKiB, 4 * kMiB, false},
        {"not measured yet", 0, 4 * kMiB, false},
        {"tail larger than the limit", 16 * kKiB, 512 * kKiB, false},
        {"slow with a small tail", 16 * kKiB, 4 * kMiB, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlannerTuning tuning;
        tuning.endgame_max_tail = c.max_tail;
        Planner planner = Planner::fresh(2 * kMiB, 600 * kKiB, tuning);
        ASSERT_TRUE(planner.take(
            1, [](WorkerId) { return std::uint64_t{0}; }, milliseconds{0}));
        planner.advance(0, 1 * kMiB);
        planner.release(0);
        planner.advance(1, 1 * kMiB + 100 * kKiB);
        const auto tail = planner.take_tail(0, [&](WorkerId) { return c.owner_speed; });
        EXPECT_EQ(tail.has_value(), c.raced);
    }
}

}  // namespace
}  // namespace kzo::engine
