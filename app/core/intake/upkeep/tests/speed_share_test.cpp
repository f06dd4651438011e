/*
 * Tests how one global speed limit is shared between HTTP downloads and torrents. global_limit_now
 * decides whether a limit holds at all, and split_speed_limit divides it, using the SpeedShare it
 * is handed to remember byte counts, rates and the last torrent limit between passes. The
 * SpeedShareCore tests then run apply_download_limits on a whole core and look at the places where
 * the result lands: the HTTP limiter, the torrent side and the slot from which a later torrent
 * session takes its limit.
 */
#include "app/core/intake/upkeep/speed_share.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "app/core/tests/core_fixture.hpp"
#include "engine/part/limiter.hpp"

namespace kzo::app {
namespace {

using namespace std::chrono_literals;
using testing::CoreFixture;
using testing::empty_store;

// 102400 bytes a second. Half of it is 51200, and the step of 12800 to which torrent limits are
// rounded down is an eighth.
constexpr std::uint64_t kLimit = 100 * 1024;

// Drives the split one pass a second, with each side receiving at a steady rate.
struct SplitRun {
    SpeedShare share;
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::time_point{} + 1h;
    std::uint64_t http_total = 0;
    std::uint64_t torrent_total = 0;
    std::optional<std::uint64_t> global = kLimit;

    SplitLimits pass(std::uint64_t http_per_second, std::uint64_t torrent_per_second) {
        now += 1s;
        http_total += http_per_second;
        torrent_total += torrent_per_second;
        SplitInputs in;
        in.now = now;
        in.global = global;
        in.http_live = http_per_second > 0;
        in.limiter_passed = http_total;
        // A torrent side without traffic is passed as no torrents at all, not as one with a
        // standing count.
        if (torrent_per_second > 0) in.torrent_counts = {{7, torrent_total}};
        return split_speed_limit(share, in);
    }
    // Forty passes are forty seconds: enough for the measured rates to come close to the steady
    // ones and for the torrent limit to get past its 3-second wait.
    SplitLimits settle(std::uint64_t http_per_second, std::uint64_t torrent_per_second) {
        SplitLimits limits;
        for (int i = 0; i < 40; ++i) limits = pass(http_per_second, torrent_per_second);
        return limits;
    }
};

TEST(GlobalLimitNow, OnlyWhileOnAndTheUserCountsAsActive) {
    struct Case {
        bool on;
        std::uint64_t kb;
        bool only_active;
        std::optional<std::chrono::milliseconds> idle;
        std::optional<std::uint64_t> limit;
    };
    const std::vector<Case> cases = {
        {false, 100, false, std::nullopt, std::nullopt},
        {true, 100, false, 61000ms, kLimit},  // activity matters only when asked for
        {true, 100, true, 59999ms, kLimit},
        {true, 100, true, 60000ms, std::nullopt},  // a minute without input is away
        {true, 100, true, std::nullopt, kLimit},   // no idle time to read: active
        {true, 0, false, std::nullopt, 1024},      // 0 KB counts as 1
    };
    for (const Case& c : cases)
        EXPECT_EQ(global_limit_now(c.on, c.kb, c.only_active, c.idle), c.limit)
            << c.on << " " << c.kb << " " << c.only_active << " " << (c.idle ? c.idle->count() : -1);
}

TEST(SpeedSplit, EachSideGetsHalfAndWhatTheOtherLeaves) {
    struct Case {
        std::uint64_t http;
        std::uint64_t torrent;
        std::uint64_t torrent_limit;
        double http_limit;
    };
    // For 30000 and 20000, HTTP leaves 102400 - 30000 = 72400, which holds five whole steps, so
    // torrents get 64000; HTTP gets 102400 - 20000 = 82400 without rounding. The two may add up to
    // more than the whole, since each side is offered what the other is not using. At 90000 only
    // 12400 would be left, so the half applies instead.
    const std::vector<Case> cases = {
        {0, 0, 102400, 102400},
        {90000, 0, 51200, 102400},     // HTTP uses most of its half: torrents keep the half
        {90000, 20000, 51200, 82400},  // HTTP gets what torrents leave
        {30000, 20000, 64000, 82400},  // 72400 rounded down to the step of 12800
        {30000, 60000, 64000, 51200},  // torrents use most of their half: HTTP keeps the half
    };
    for (const Case& c : cases) {
        SplitRun run;
        SplitLimits limits = run.settle(c.http, c.torrent);
        ASSERT_TRUE(limits.torrent && limits.http) << c.http << "/" << c.torrent;
        EXPECT_EQ(*limits.torrent, c.torrent_limit) << c.http << "/" << c.torrent;
        // The HTTP limit follows a measured rate that only approaches the true one, hence the
        // tolerance. The torrent limit is a whole number of steps and can be compared exactly.
        EXPECT_NEAR(static_cast<double>(*limits.http), c.http_limit, 2.0) << c.http << "/" << c.torrent;
    }
}

TEST(SpeedSplit, TorrentLimitFallsAtOnceAndRisesThreeSecondsAfterItsLastChange) {
    SplitRun run;
    EXPECT_EQ(run.pass(0, 1000).torrent, 102400u);
    run.settle(30000, 1000);
    // The fall and the rise below are told from this starting value, so the test stops if it is
    // not reached.
    ASSERT_EQ(run.share.torrent_limit, 64000u);

    // A burst of HTTP traffic squeezes torrents on the very next pass.
    EXPECT_EQ(run.pass(90000, 1000).torrent, 51200u);

    // HTTP stops: its rate is 0 at once, but the torrent limit waits for 3 whole seconds.
    EXPECT_EQ(run.pass(0, 1000).torrent, 51200u);
    // Exactly zero, not an average that fades out: in this pass http_live is off.
    EXPECT_EQ(run.share.http_rate, 0.0);
    EXPECT_EQ(run.pass(0, 1000).torrent, 51200u);
    // Three seconds after the fall in the 90000 pass. The limit goes straight back to the whole,
    // not step by step.
    EXPECT_EQ(run.pass(0, 1000).torrent, 102400u);
}

TEST(SpeedSplit, TorrentThatStartedOverCountsItsPresentBytes) {
    // Two passes one second apart: the first only sets the count to compare with, the second
    // yields the rate.
    auto rate_after = [](std::uint64_t before, std::uint64_t after) {
        SpeedShare share;
        auto now = std::chrono::steady_clock::time_point{} + 1h;
        split_speed_limit(share, SplitInputs{now, kLimit, false, 0, {{1, before}}});
        split_speed_limit(share, SplitInputs{now + 1s, kLimit, false, 0, {{1, after}}});
        return share.torrent_rate;
    };
    const double grew = rate_after(1'000'000, 1'005'000);
    EXPECT_GT(grew, 0.0);
    // The count fell from 1000000 to 5000, so all 5000 bytes are new. That equals the growth from
    // 1000000 to 1005000 above, and the rates must match.
    EXPECT_DOUBLE_EQ(rate_after(1'000'000, 5'000), grew);
    // A torrent that was not there last pass brings nothing yet.
    SpeedShare share;
    auto now = std::chrono::steady_clock::time_point{} + 1h;
    split_speed_limit(share, SplitInputs{now, kLimit, false, 0, {{1, 10}}});
    // Torrent 1 stands still at 10 bytes. Counting the newcomer's 1000000 bytes as traffic of this
    // one second would squeeze HTTP for no reason.
    split_speed_limit(share, SplitInputs{now + 1s, kLimit, false, 0, {{1, 10}, {2, 1'000'000}}});
    EXPECT_DOUBLE_EQ(share.torrent_rate, 0.0);
}

TEST(SpeedSplit, LimiterCountGoingDownIsNoTraffic) {
    SplitRun run;
    run.settle(40000, 0);
    const double before = run.share.http_rate;
    run.now += 1s;
    // The limiter had passed 40 * 40000 = 1600000 bytes and now reports 10. An unsigned
    // subtraction would wrap round to an enormous rate; the rate has to drop instead and stay at
    // or above zero.
    split_speed_limit(run.share, SplitInputs{run.now, kLimit, true, 10, {}});
    EXPECT_LT(run.share.http_rate, before);
    EXPECT_GE(run.share.http_rate, 0.0);
}

TEST(SpeedSplit, NoLimitMeansNoLimitOnEitherSide) {
    SplitRun run;
    run.settle(30000, 30000);
    // The limit goes away in the middle of a run, with rates and a torrent limit already held in
    // the state.
    run.global = std::nullopt;
    SplitLimits limits = run.pass(30000, 30000);
    EXPECT_EQ(limits.torrent, std::nullopt);
    EXPECT_EQ(limits.http, std::nullopt);
    EXPECT_FALSE(run.share.torrent_limit_on);
}

// Takes the place of a torrent session: it reports the counts a test sets and records every limit
// it is given, so limits.back() is the latest. That needs at least one pass beforehand.
class FakeTorrents final : public TorrentLimitSide {
  public:
    std::map<std::uint64_t, std::uint64_t> received_bytes() override { return counts; }
    void set_download_limit(std::optional<std::uint64_t> rate) override { limits.push_back(rate); }
    std::map<std::uint64_t, std::uint64_t> counts;
    std::vector<std::optional<std::uint64_t>> limits;
};

struct SpeedShareCore : ::testing::Test, CoreFixture {
    // The core keeps a pointer to this clock, so it is declared before core and outlives it.
    platform::FakeClock clock;
    std::unique_ptr<AppCore> core;
    std::optional<std::chrono::milliseconds> idle;
    int idle_asked = 0;

    SpeedShareCore() {
        BuildOptions o = options();
        o.clock = &clock;
        core = build(empty_store(), std::move(o));
        change_settings(*core, [&](model::Settings& s) {
            s.global_limit_on = true;
            s.global_limit_kb = 100;
        });
        // Replaces the question to the display server with the test's own value and counts how
        // often it is asked.
        core->intake.speed_share.input_idle = [this] {
            ++idle_asked;
            return idle;
        };
    }
    // The clock moves before each pass because the split measures rates over the time between
    // passes.
    void pass() {
        clock.advance(1s);
        apply_download_limits(core->intake, core->command_context().store, *core->settings);
    }
    // Both values are read under one lock, so the pair belongs to a single update.
    std::pair<bool, std::uint64_t> slot() const {
        std::lock_guard lock(core->intake.speed_share.slot->mutex);
        return {core->intake.speed_share.slot->on, core->intake.speed_share.slot->rate};
    }
};

TEST_F(SpeedShareCore, WithoutATorrentSessionTheWholeLimitGoesToHttp) {
    pass();
    EXPECT_EQ(core->intake.speed_share.applied_global, kLimit);
    EXPECT_EQ(engine::limiter_rate(core->jobs.limiter), kLimit);
    EXPECT_EQ(slot(), std::make_pair(true, kLimit));  // a session that starts later takes it from here
}

TEST_F(SpeedShareCore, LimitsLiftWhileTheUserIsAwayAndComeBackWithInput) {
    auto torrents = std::make_shared<FakeTorrents>();
    // A torrent that receives nothing, so neither side has traffic and the torrents are offered
    // the whole limit.
    torrents->counts = {{3, 0}};
    core->intake.speed_share.torrents = torrents;
    change_settings(*core, [&](model::Settings& s) { s.global_only_active = true; });
    idle = 1s;
    pass();
    EXPECT_EQ(torrents->limits.back(), kLimit);

    idle = 61s;
    pass();
    EXPECT_EQ(core->intake.speed_share.applied_global, std::nullopt);
    EXPECT_EQ(engine::limiter_rate(core->jobs.limiter), std::nullopt);
    // The torrent side has to be told explicitly that the limit is gone, or it would keep the last
    // rate it was given.
    EXPECT_EQ(torrents->limits.back(), std::nullopt);
    EXPECT_FALSE(slot().first);

    idle = 0s;
    pass();
    EXPECT_EQ(engine::limiter_rate(core->jobs.limiter), kLimit);
    EXPECT_EQ(torrents->limits.back(), kLimit);  // switching on is not held back by the 3 seconds
}

TEST_F(SpeedShareCore, ZeroKilobytesGivesOneKilobyteASecond) {
    auto torrents = std::make_shared<FakeTorrents>();
    core->intake.speed_share.torrents = torrents;
    change_settings(*core, [&](model::Settings& s) { s.global_limit_kb = 0; });
    pass();
    EXPECT_EQ(core->intake.speed_share.applied_global, 1024u);
    EXPECT_EQ(engine::limiter_rate(core->jobs.limiter), 1024u);
    // With no traffic on either side, the minimum of 1024 reaches the torrents undivided as well.
    EXPECT_EQ(torrents->limits.back(), 1024u);
}

TEST_F(SpeedShareCore, TurningTheLimitOffClearsTheLimiter) {
    pass();
    ASSERT_EQ(engine::limiter_rate(core->jobs.limiter), kLimit);
    change_settings(*core, [&](model::Settings& s) { s.global_limit_on = false; });
    pass();
    EXPECT_EQ(engine::limiter_rate(core->jobs.limiter), std::nullopt);
    // Switching off also resets the rate to 0, so no old value stays in the slot.
    EXPECT_EQ(slot(), std::make_pair(false, std::uint64_t{0}));
}

// The idle time is a round trip to the display server on every pass: asked only while the limit holds only
// for an active user.
TEST_F(SpeedShareCore, TheInputsIdleTimeIsAskedOnlyWhileTheLimitDependsOnIt) {
    // Long past the minute that counts as away, yet the limit must hold in the first pass, since
    // it does not depend on activity there.
    idle = 61s;
    pass();
    EXPECT_EQ(idle_asked, 0) << "a limit for every moment";
    EXPECT_EQ(engine::limiter_rate(core->jobs.limiter), kLimit);
    change_settings(*core, [&](model::Settings& s) { s.global_only_active = true; });
    pass();
    EXPECT_EQ(idle_asked, 1);
    EXPECT_EQ(engine::limiter_rate(core->jobs.limiter), std::nullopt) << "the user is away";
    change_settings(*core, [&](model::Settings& s) { s.global_limit_on = false; });
    pass();
    // global_only_active is still on here; with the limit itself off there is nothing for the idle
    // time to decide, so the count stays at 1.
    EXPECT_EQ(idle_asked, 1) << "no limit at all";
}

}  // namespace
}  // namespace kzo::app
