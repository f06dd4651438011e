#include "engine/part/limiter.hpp"

#include <gtest/gtest.h>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/io_context.hpp>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "platform/runtime/cancel_token.hpp"
#include "platform/runtime/clock.hpp"

namespace kzo::engine {
namespace {

using namespace std::chrono_literals;
using platform::FakeClock;

constexpr std::uint64_t kKiB = 1024;
constexpr std::uint64_t kMiB = 1024 * kKiB;

double seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

double wait_seconds(const std::shared_ptr<SpeedLimiter>& limiter, std::uint64_t n) {
    return seconds(limiter_wait_time(limiter, n));
}

// Starts an acquire on `io` that sets `done` when it returns.
void start_acquire(asio::io_context& io, std::shared_ptr<SpeedLimiter> limiter, std::uint64_t n,
                   std::atomic<int>& done) {
    asio::co_spawn(
        io,
        [](std::shared_ptr<SpeedLimiter> l, std::uint64_t bytes,
           std::atomic<int>& d) -> asio::awaitable<void> {
            co_await limiter_acquire(std::move(l), bytes);
            ++d;
        }(std::move(limiter), n, done),
        asio::detached);
}

// An io_context driven from the test thread, so a test knows exactly when its coroutines have run.
class Loop {
  public:
    asio::io_context io;

    // Runs what is ready now, without waiting for timers.
    void poll() {
        io.restart();
        io.poll();
    }
    // Runs until `reached` holds, for at most a generous real-time bound.
    bool run_until(const std::function<bool()>& reached) {
        const auto until = std::chrono::steady_clock::now() + 20s;
        while (!reached() && std::chrono::steady_clock::now() < until) {
            io.restart();
            io.run_one_for(20ms);
        }
        return reached();
    }

  private:
    asio::executor_work_guard<asio::io_context::executor_type> guard_ = asio::make_work_guard(io);
};

TEST(SpeedLimiter, RefillsAtTheRateUpToTheBurst) {
    FakeClock clock;
    const auto limiter = make_speed_limiter(kMiB, &clock);
    EXPECT_EQ(limiter_rate(limiter), kMiB);
    EXPECT_EQ(limiter_wait_time(limiter, 0), 0ns);
    // It starts empty: the first mebibyte takes a second.
    EXPECT_EQ(limiter_wait_time(limiter, kMiB), 1s);

    clock.advance(100ms);
    EXPECT_EQ(limiter_wait_time(limiter, 104857), 0ns);
    EXPECT_NEAR(wait_seconds(limiter, kMiB), 0.9, 1e-6);

    // However long it rests, it holds no more than a quarter of a second's worth.
    clock.advance(10s);
    EXPECT_EQ(limiter_wait_time(limiter, 256 * kKiB), 0ns);
    EXPECT_GT(limiter_wait_time(limiter, 256 * kKiB + 1), 0ns);
    EXPECT_EQ(limiter_wait_time(limiter, 256 * kKiB + kMiB), 1s);
}

TEST(SpeedLimiter, BurstIsAQuarterOfTheRateButAtLeastSixteenKibibytes) {
    struct Case {
        std::uint64_t rate;
        std::uint64_t burst;
    };
    for (const Case c :
         {Case{1000, 16384}, Case{64 * kKiB, 16384}, Case{100000, 25000}, Case{kMiB, 262144}}) {
        FakeClock clock;
        const auto limiter = make_speed_limiter(c.rate, &clock);
        clock.advance(1h);
        EXPECT_EQ(limiter_wait_time(limiter, c.burst), 0ns) << c.rate;
        EXPECT_EQ(limiter_wait_time(limiter, c.burst + c.rate), 1s) << c.rate;
    }
}

TEST(SpeedLimiter, AcquireWithinTheAllowanceReturnsAtOnceAndTakesFromIt) {
    FakeClock clock;
    const auto limiter = make_speed_limiter(kMiB, &clock);
    clock.advance(10s);  // a full burst, 256 KiB
    Loop loop;
    std::atomic<int> done{0};
    start_acquire(loop.io, limiter, 200 * kKiB, done);
    loop.poll();
    EXPECT_EQ(done, 1);
    EXPECT_EQ(limiter_wait_time(limiter, 56 * kKiB), 0ns);
    EXPECT_EQ(limiter_wait_time(limiter, 56 * kKiB + kMiB), 1s);
    EXPECT_EQ(limiter_passed(limiter), 200 * kKiB);
}

TEST(SpeedLimiter, AChunkLargerThanTheBurstRunsIntoDebtAndWaitsItOff) {
    FakeClock clock;
    const auto limiter = make_speed_limiter(kMiB, &clock);
    clock.advance(10s);
    constexpr std::uint64_t kDebt = 52429;  // 50 ms at this rate
    Loop loop;
    std::atomic<int> done{0};
    start_acquire(loop.io, limiter, 256 * kKiB + kDebt, done);
    loop.poll();
    EXPECT_EQ(done, 0);
    EXPECT_NEAR(wait_seconds(limiter, 0), 0.05, 1e-5);

    // The clock stands still, so nothing but paying the debt lets it through.
    clock.advance(60ms);
    ASSERT_TRUE(loop.run_until([&] { return done == 1; }));
    // 60 ms earned 62914.56 bytes, of which the debt took 52429.
    EXPECT_EQ(limiter_wait_time(limiter, 10485), 0ns);
    EXPECT_GT(limiter_wait_time(limiter, 10486), 0ns);
}

TEST(SpeedLimiter, WithoutARateEverythingPassesAtOnceAndIsCounted) {
    for (const auto rate : {std::optional<std::uint64_t>{}, std::optional<std::uint64_t>{0}}) {
        FakeClock clock;
        const auto limiter = make_speed_limiter(rate, &clock);
        EXPECT_EQ(limiter_rate(limiter), std::nullopt);
        EXPECT_EQ(limiter_wait_time(limiter, 1ULL << 40), 0ns);
        Loop loop;
        std::atomic<int> done{0};
        start_acquire(loop.io, limiter, 1ULL << 40, done);
        start_acquire(loop.io, limiter, 5, done);
        loop.poll();
        EXPECT_EQ(done, 2);
        EXPECT_EQ(limiter_passed(limiter), (1ULL << 40) + 5);
    }
    // A missing limiter limits nothing.
    Loop loop;
    std::atomic<int> done{0};
    start_acquire(loop.io, nullptr, 10, done);
    loop.poll();
    EXPECT_EQ(done, 1);
    EXPECT_EQ(limiter_passed(nullptr), 0u);
    EXPECT_EQ(limiter_rate(nullptr), std::nullopt);
}

TEST(SpeedLimiter, RateChangeCreditsWhatTheOldRateEarned) {
    FakeClock clock;
    const auto limiter = make_speed_limiter(kMiB, &clock);
    clock.advance(100ms);  // 104857.6 bytes at the old rate
    limiter_set_rate(limiter, 2 * kMiB);
    EXPECT_EQ(limiter_rate(limiter), 2 * kMiB);
    EXPECT_NEAR(wait_seconds(limiter, 2 * kMiB), 0.95, 1e-6);

    // Removing the limit empties the allowance, and the time without one earns nothing.
    limiter_set_rate(limiter, std::nullopt);
    EXPECT_EQ(limiter_rate(limiter), std::nullopt);
    EXPECT_EQ(limiter_wait_time(limiter, 10 * kMiB), 0ns);
    clock.advance(5s);
    limiter_set_rate(limiter, kMiB);
    EXPECT_EQ(limiter_wait_time(limiter, kMiB), 1s);
}

TEST(SpeedLimiter, OnOffOverloadAndZeroMeanNoLimit) {
    FakeClock clock;
    const auto limiter = make_speed_limiter(std::nullopt, &clock);
    limiter_set_rate(limiter, true, 5000);
    EXPECT_EQ(limiter_rate(limiter), 5000u);
    limiter_set_rate(limiter, false, 5000);
    EXPECT_EQ(limiter_rate(limiter), std::nullopt);
    limiter_set_rate(limiter, true, 7000);
    limiter_set_rate(limiter, true, 0);
    EXPECT_EQ(limiter_rate(limiter), std::nullopt);
    limiter_set_rate(limiter, std::optional<std::uint64_t>(9000));
    limiter_set_rate(limiter, std::optional<std::uint64_t>(0));
    EXPECT_EQ(limiter_rate(limiter), std::nullopt);
    limiter_set_rate(nullptr, 5);  // nothing to change
}

// The tests below wait on the real clock with rates so low that a waiter left alone would sit for a
// minute, far beyond the bound on what they wait for.

TEST(SpeedLimiter, TryPassTakesFromEveryLimiterOrFromNone) {
    FakeClock clock;
    const auto own = make_speed_limiter(kMiB, &clock);
    const auto all = make_speed_limiter(std::nullopt, &clock);
    clock.advance(10s);  // own holds a full burst, 256 KiB

    EXPECT_TRUE(limiter_try_pass({own.get(), all.get(), nullptr}, 200 * kKiB));
    EXPECT_EQ(limiter_passed(own), 200 * kKiB);
    EXPECT_EQ(limiter_passed(all), 200 * kKiB);
    // 56 KiB are left: more than that would wait, so nothing is taken anywhere.
    EXPECT_FALSE(limiter_try_pass({own.get(), all.get()}, 57 * kKiB));
    EXPECT_EQ(limiter_passed(own), 200 * kKiB);
    EXPECT_EQ(limiter_passed(all), 200 * kKiB);
    EXPECT_EQ(limiter_wait_time(own, 56 * kKiB), 0ns);
    // The same limiter twice counts once.
    EXPECT_TRUE(limiter_try_pass({own.get(), own.get()}, 56 * kKiB));
    EXPECT_EQ(limiter_passed(own), 256 * kKiB);
    EXPECT_GT(limiter_wait_time(own, 1), 0ns);
    // Without a limit everything passes.
    EXPECT_TRUE(limiter_try_pass({all.get()}, 10 * kMiB));
    EXPECT_TRUE(limiter_try_pass({}, 1));
}

TEST(SpeedLimiter, TryPassNeverOvertakesAWaiter) {
    FakeClock clock;
    const auto limiter = make_speed_limiter(kMiB, &clock);
    Loop loop;
    std::atomic<int> done{0};
    start_acquire(loop.io, limiter, 64 * kKiB, done);  // the allowance starts empty: it waits
    loop.poll();
    EXPECT_EQ(done, 0);
    clock.advance(10s);  // enough for both now, but the waiter comes first
    EXPECT_FALSE(limiter_try_pass({limiter.get()}, kKiB));
    limiter_set_rate(limiter, 2 * kMiB);  // wakes the waiter to test again
    EXPECT_TRUE(loop.run_until([&] { return done == 1; }));
    EXPECT_TRUE(limiter_try_pass({limiter.get()}, kKiB));
}

TEST(SpeedLimiter, RateChangeWakesAWaiterToTestAgain) {
    const auto limiter = make_speed_limiter(kKiB);
    Loop loop;
    std::atomic<int> done{0};
    start_acquire(loop.io, limiter, 64 * kKiB, done);  // 64 s at this rate
    loop.poll();
    EXPECT_EQ(done, 0);
    limiter_set_rate(limiter, 1024 * kMiB);
    EXPECT_TRUE(loop.run_until([&] { return done == 1; }));
}

TEST(SpeedLimiter, RemovingTheLimitReleasesEveryWaiter) {
    const auto limiter = make_speed_limiter(kKiB);
    Loop loop;
    std::atomic<int> done{0};
    for (int i = 0; i < 3; ++i) start_acquire(loop.io, limiter, 32 * kKiB, done);
    loop.poll();
    EXPECT_EQ(done, 0);
    limiter_set_rate(limiter, std::nullopt);
    EXPECT_TRUE(loop.run_until([&] { return done == 3; }));
    EXPECT_EQ(limiter_passed(limiter), 96 * kKiB);
}

TEST(SpeedLimiter, CancelledAcquireLeavesTheLimiterUsable) {
    const auto limiter = make_speed_limiter(kKiB);
    platform::CancelToken token;
    Loop loop;
    std::atomic<int> winner{-1};
    asio::co_spawn(
        loop.io,
        [](std::shared_ptr<SpeedLimiter> l, platform::CancelToken t,
           std::atomic<int>& w) -> asio::awaitable<void> {
            using namespace asio::experimental::awaitable_operators;
            auto race = limiter_acquire(std::move(l), 64 * kKiB) || t.wait();
            const auto first = co_await std::move(race);
            w = static_cast<int>(first.index());
        }(limiter, token, winner),
        asio::detached);
    loop.poll();
    EXPECT_EQ(winner, -1);
    token.cancel();
    ASSERT_TRUE(loop.run_until([&] { return winner != -1; }));
    EXPECT_EQ(winner, 1);
    ASSERT_TRUE(loop.run_until([&] { return limiter.use_count() == 1; }));  // the acquire's frame is gone

    // A rate change reaches no waiter that left, and later acquires go on as usual.
    limiter_set_rate(limiter, 2 * kKiB);
    limiter_set_rate(limiter, std::nullopt);
    std::atomic<int> done{0};
    start_acquire(loop.io, limiter, 100, done);
    loop.poll();
    EXPECT_EQ(done, 1);
    EXPECT_EQ(limiter_passed(limiter), 64 * kKiB + 100);
}

TEST(SpeedLimiter, DestroyingAWaitingAcquireUnregistersIt) {
    const auto limiter = make_speed_limiter(kKiB);
    {
        asio::io_context io;
        std::atomic<int> done{0};
        start_acquire(io, limiter, 64 * kKiB, done);
        io.poll();
        EXPECT_EQ(done, 0);
    }  // the context goes with the acquire parked in it
    EXPECT_EQ(limiter.use_count(), 1);
    limiter_set_rate(limiter, 4 * kKiB);  // would wake a freed waiter
    limiter_set_rate(limiter, std::nullopt);
    Loop loop;
    std::atomic<int> done{0};
    start_acquire(loop.io, limiter, 1, done);
    loop.poll();
    EXPECT_EQ(done, 1);
}

TEST(SpeedLimiter, WaitersOnTwoThreadsAllWakeOnARateChange) {
    constexpr int kPerThread = 25;
    const auto limiter = make_speed_limiter(kKiB);
    std::atomic<int> done{0};
    std::vector<std::unique_ptr<asio::io_context>> contexts;
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
        contexts.push_back(std::make_unique<asio::io_context>());
        for (int i = 0; i < kPerThread; ++i) start_acquire(*contexts.back(), limiter, kKiB, done);
        threads.emplace_back([&io = *contexts.back()] { io.run(); });
    }
    // Each acquire counts its kibibyte, then takes it as debt and waits: nearly a minute's worth in all.
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (limiter_passed(limiter) < 2 * kPerThread * kKiB && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    EXPECT_EQ(limiter_passed(limiter), 2 * kPerThread * kKiB);
    EXPECT_EQ(done, 0);
    // Waiters wake, test again and go back to sleep while the rate stays low.
    for (int i = 0; i < 50; ++i) limiter_set_rate(limiter, i % 2 == 0 ? 2 * kKiB : kKiB);
    EXPECT_EQ(done, 0);
    limiter_set_rate(limiter, 1024 * kMiB);
    while (done < 2 * kPerThread && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    EXPECT_EQ(done, 2 * kPerThread);
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(limiter_passed(limiter), 2 * kPerThread * kKiB);
}

}  // namespace
}  // namespace kzo::engine
