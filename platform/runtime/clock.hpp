#pragma once
// Wall-clock and steady time through one interface, so schedules, retries, back-offs and caches can run
// against a FakeClock in tests: a thread waiting on a FakeClock wakes when the test advances past its
// deadline, and no test sleeps to wait for a schedule.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "platform/runtime/cancel_token.hpp"

namespace kzo::platform {

class Clock {
  public:
    using SystemTime = std::chrono::system_clock::time_point;
    using SteadyTime = std::chrono::steady_clock::time_point;

    virtual ~Clock() = default;

    virtual SystemTime system_now() const = 0;
    virtual SteadyTime steady_now() const = 0;

    // Block the calling thread until the clock reaches the deadline.
    void sleep_until(SteadyTime deadline) const { wait_steady(deadline, nullptr); }
    void sleep_until(SystemTime deadline) const { wait_system(deadline, nullptr); }
    void sleep_for(std::chrono::steady_clock::duration duration) const {
        sleep_until(steady_now() + duration);
    }
    // The same, ending early when the token is cancelled: true when the deadline was reached.
    bool wait_until(SteadyTime deadline, const CancelToken& token) const {
        return wait_steady(deadline, &token);
    }
    bool wait_until(SystemTime deadline, const CancelToken& token) const {
        return wait_system(deadline, &token);
    }
    bool wait_for(std::chrono::steady_clock::duration duration, const CancelToken& token) const {
        return wait_until(steady_now() + duration, token);
    }

  protected:
    virtual bool wait_steady(SteadyTime deadline, const CancelToken* token) const = 0;
    virtual bool wait_system(SystemTime deadline, const CancelToken* token) const = 0;
};

// The real clocks.
class SystemClock final : public Clock {
  public:
    SystemTime system_now() const override { return std::chrono::system_clock::now(); }
    SteadyTime steady_now() const override { return std::chrono::steady_clock::now(); }

  protected:
    bool wait_steady(SteadyTime deadline, const CancelToken* token) const override;
    bool wait_system(SystemTime deadline, const CancelToken* token) const override;
};

// The process-wide real clock, for code that is handed no other.
const Clock& default_clock();

// Whole milliseconds from `start` to `now`, 0 when `now` is earlier. The difference is taken before
// rounding down, so a reading 0.2 ms after a start at x.9 ms is 0, not 1.
std::uint64_t ms_between(Clock::SteadyTime start, Clock::SteadyTime now);

// Seconds since 1970-01-01T00:00:00 UTC, rounded down (towards the past): negative before 1970, where a
// time half a second before 1970 is -1. For dates that are stored or compared with stored ones.
std::int64_t utc_secs(Clock::SystemTime when);
// The same of the system clock now; it follows the clock when it is set.
std::int64_t utc_now_secs();

// Time that moves only when a test moves it. Thread-safe.
class FakeClock final : public Clock {
  public:
    // Starts at 2024-01-01 00:00:00 UTC, steady time one hour after its epoch.
    FakeClock();
    FakeClock(SystemTime system_start, SteadyTime steady_start);

    SystemTime system_now() const override;
    SteadyTime steady_now() const override;

    // Moves both times forward (a negative step is ignored) and wakes the waiters whose deadline passed.
    void advance(std::chrono::steady_clock::duration step);
    // Sets the wall clock, forwards or backwards as a user or NTP might; steady time does not move.
    void set_system(SystemTime now);
    // Moves steady time forward to `now` (never backwards); the wall clock follows by the same step.
    void set_steady(SteadyTime now);

    // How many threads are waiting on this clock now.
    std::size_t waiters() const;
    // Blocks, in real time up to `limit`, until at least `count` threads wait on this clock: lets a test
    // advance only once the code under test is parked on its deadline.
    bool wait_for_waiters(std::size_t count, std::chrono::milliseconds limit) const;

  protected:
    bool wait_steady(SteadyTime deadline, const CancelToken* token) const override;
    bool wait_system(SystemTime deadline, const CancelToken* token) const override;

  private:
    template <class Reached>
    bool wait_while(const CancelToken* token, Reached reached) const;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    SystemTime system_;
    SteadyTime steady_;
    mutable std::size_t waiters_ = 0;
};

}  // namespace kzo::platform
