/*
 * Drives a hand-moved clock, the real system clock and two helpers that turn clock readings into
 * whole milliseconds and seconds. The fake-clock tests that block share one order: another thread
 * parks in a wait, wait_for_waiters confirms that it is parked, and only then does the test move
 * time or cancel. Without that handshake the move could come first, and a relative wait would then
 * count from the later time. Real time serves as a ten-second limit on waiting for threads and as
 * the subject of the system clock test.
 */
#include "platform/runtime/clock.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <future>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using kzo::platform::CancelToken;
using kzo::platform::Clock;
using kzo::platform::default_clock;
using kzo::platform::FakeClock;

TEST(FakeClock, AdvanceMovesBothTimesAndSetSystemOnlyTheWallClock) {
    FakeClock clock;
    auto sys0 = clock.system_now();
    auto steady0 = clock.steady_now();
    EXPECT_EQ(sys0, std::chrono::sys_days(std::chrono::year(2024) / 1 / 1));

    clock.advance(90s);
    EXPECT_EQ(clock.system_now() - sys0, 90s);
    EXPECT_EQ(clock.steady_now() - steady0, 90s);

    clock.set_system(sys0 - 1h);  // the user moved the clock back
    EXPECT_EQ(clock.system_now(), sys0 - 1h);
    EXPECT_EQ(clock.steady_now() - steady0, 90s);

    clock.advance(-5s);         // ignored: time does not run backwards
    clock.set_steady(steady0);  // likewise
    EXPECT_EQ(clock.steady_now() - steady0, 90s);
    // Steady time stood at 90 s, so this adds 10 s, and the wall clock moves by the same 10 s from
    // where the user left it: one hour back plus 10 s.
    clock.set_steady(steady0 + 100s);
    EXPECT_EQ(clock.steady_now() - steady0, 100s);
    EXPECT_EQ(clock.system_now(), sys0 - 1h + 10s);
}

TEST(FakeClock, SleeperWakesOnlyWhenAdvancePassesItsDeadline) {
    FakeClock clock;
    const Clock& as_clock = clock;
    std::atomic<bool> woke{false};
    // Taken before the thread starts, so the sums below are exact: 9 s leaves one second to go,
    // and the next 1 s lands right on the deadline, which has to count as reached.
    auto deadline = clock.steady_now() + 10s;
    std::thread sleeper([&] {
        as_clock.sleep_until(deadline);
        woke = true;
    });
    ASSERT_TRUE(clock.wait_for_waiters(1, 10s));
    clock.advance(9s);
    // Still parked: it only leaves the wait once its deadline is reached.
    EXPECT_EQ(clock.waiters(), 1u);
    EXPECT_FALSE(woke.load());
    clock.advance(1s);
    sleeper.join();
    EXPECT_TRUE(woke.load());
    EXPECT_EQ(clock.waiters(), 0u);
}

TEST(FakeClock, ManyWaitersWakeInDeadlineOrder) {
    FakeClock clock;
    std::mutex mutex;
    std::vector<int> woke;
    std::vector<std::thread> threads;
    // The deadlines are out of order on purpose, so waking in start order would fail the last
    // check. The number is captured by value because the loop variable changes while the threads
    // run.
    for (int seconds : {30, 10, 20})
        threads.emplace_back([&, seconds] {
            clock.sleep_for(std::chrono::seconds(seconds));
            std::lock_guard lock(mutex);
            woke.push_back(seconds);
        });
    ASSERT_TRUE(clock.wait_for_waiters(3, 10s));
    // Fake time stands at 10, 20 and 30 s after the three steps, leaving 2, 1 and 0 sleepers
    // parked.
    for (std::size_t awake : {1u, 2u, 3u}) {
        clock.advance(10s);
        // Wait (really) for the one whose deadline just passed; the others stay parked.
        auto until = std::chrono::steady_clock::now() + 10s;
        auto count = [&] {
            std::lock_guard lock(mutex);
            return woke.size();
        };
        while (count() < awake && std::chrono::steady_clock::now() < until) std::this_thread::yield();
        ASSERT_EQ(count(), awake);
        // A sleeper records itself only after sleep_for has returned, so once the count is right
        // it has also left the list of waiters.
        EXPECT_EQ(clock.waiters(), 3 - awake);
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(woke, (std::vector<int>{10, 20, 30}));
}

TEST(FakeClock, WallClockWaitFollowsJumps) {
    FakeClock clock;
    auto at = clock.system_now() + 24h;
    CancelToken token;
    // The deadline is a wall-clock time, so set_system alone can end this wait, with no steady
    // time passing. The result is true when the time was reached and false when the token ended
    // the wait.
    auto reached = std::async(std::launch::async, [&] { return clock.wait_until(at, token); });
    ASSERT_TRUE(clock.wait_for_waiters(1, 10s));
    clock.set_system(at - 1s);
    EXPECT_EQ(clock.waiters(), 1u);
    // The jump goes an hour past the deadline: it needs to be passed, not hit exactly.
    clock.set_system(at + 1h);
    EXPECT_TRUE(reached.get());
}

TEST(FakeClock, CancelEndsWaitEarly) {
    FakeClock clock;
    CancelToken token;
    auto reached = std::async(std::launch::async, [&] { return clock.wait_for(1h, token); });
    ASSERT_TRUE(clock.wait_for_waiters(1, 10s));
    token.cancel();
    EXPECT_FALSE(reached.get());
    // Already cancelled: returns at once.
    EXPECT_FALSE(clock.wait_for(1h, token));
}

TEST(SystemClock, ReportsRealTimeAndWaits) {
    const Clock& clock = default_clock();
    EXPECT_EQ(&clock, &default_clock());
    auto before = std::chrono::system_clock::now();
    auto sys = clock.system_now();
    EXPECT_GE(sys, before);
    // A loose bound, so a slow machine does not fail the test.
    EXPECT_LE(sys - before, 1min);

    auto start = clock.steady_now();
    CancelToken token;
    EXPECT_TRUE(clock.wait_for(5ms, token));
    EXPECT_GE(clock.steady_now() - start, 5ms);

    // A cancel from another thread ends an hour-long wait.
    std::thread canceller([&] {
        std::this_thread::sleep_for(20ms);
        token.cancel();
    });
    EXPECT_FALSE(clock.wait_until(clock.steady_now() + 1h, token));
    canceller.join();
    // The token stays cancelled, so the wall-clock form also comes back with false instead of
    // waiting an hour.
    EXPECT_FALSE(clock.wait_until(clock.system_now() + 1h, token));
}

// Subtracting comes before rounding. In the first case, rounding the readings 0.9 ms and 1.1 ms
// down first would give 0 and 1, a difference of 1 ms, while the real gap of 200,000 ns is 0 ms.
// The result is unsigned, so a reading before the start has to give 0 and not wrap to a huge
// number.
TEST(ClockReadings, MillisecondsAreRoundedDownAfterSubtracting) {
    using std::chrono::nanoseconds;
    struct Case {
        std::int64_t start_ns, now_ns;
        std::uint64_t ms;
    };
    const Case cases[] = {
        {900'000, 1'100'000, 0},             // 0.2 ms after a start at 0.9 ms
        {1'999'999, 3'000'000, 1},           // 1.000001 ms
        {5'000'000, 5'000'000, 0},           // the same instant
        {999'999'999, 2'000'999'998, 1000},  // across whole seconds, just short of 1001 ms
        {7'000'000, 3'000'000, 0},           // earlier than the start
    };
    for (const Case& c : cases) {
        const Clock::SteadyTime start(nanoseconds(c.start_ns));
        EXPECT_EQ(kzo::platform::ms_between(start, Clock::SteadyTime(nanoseconds(c.now_ns))), c.ms)
            << c.start_ns << " .. " << c.now_ns;
    }
}

TEST(ClockReadings, UtcSecondsAreFlooredAlsoBefore1970) {
    using namespace std::chrono;
    struct Case {
        Clock::SystemTime when;
        std::int64_t secs;
    };
    // Half a second before 1970 is second -1, where cutting towards zero would give 0. Likewise
    // -86,400 s plus 1.5 s is -86,398.5 s, which floors to -86,399.
    const Case cases[] = {
        {sys_days(year(1970) / 1 / 1), 0},
        {sys_days(year(1970) / 1 / 1) + 999ms, 0},
        {sys_days(year(1970) / 1 / 1) - 500ms, -1},
        {sys_days(year(1969) / 12 / 31) + 1s, -86'399},
        {sys_days(year(1969) / 12 / 31) + 1500ms, -86'399},
        {sys_days(year(2024) / 1 / 1) + 12h + 1999ms, 1'704'110'401},
    };
    for (const Case& c : cases) EXPECT_EQ(kzo::platform::utc_secs(c.when), c.secs) << c.secs;
}
