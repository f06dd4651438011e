#pragma once
// One token bucket shared by whatever writes downloaded bytes: a download's writers and workers, and the
// application's program-wide limit. Waiters may sit on any executor and any thread; a rate change wakes
// them all at once.

#include <asio/awaitable.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/runtime/clock.hpp"

namespace kzo::engine {

// The smallest burst, so that a low rate still lets whole network reads through.
inline constexpr std::uint64_t kMinLimiterBurst = 16 * 1024;

class SpeedLimiter {
  public:
    // Use make_speed_limiter.
    SpeedLimiter(std::optional<std::uint64_t> rate, const platform::Clock* clock);
    SpeedLimiter(const SpeedLimiter&) = delete;
    SpeedLimiter& operator=(const SpeedLimiter&) = delete;

  private:
    friend asio::awaitable<void> limiter_acquire(std::shared_ptr<SpeedLimiter> limiter, std::uint64_t n);
    friend void limiter_set_rate(const std::shared_ptr<SpeedLimiter>& limiter,
                                 std::optional<std::uint64_t> rate);
    friend std::optional<std::uint64_t> limiter_rate(const std::shared_ptr<SpeedLimiter>& limiter);
    friend std::uint64_t limiter_passed(const std::shared_ptr<SpeedLimiter>& limiter);
    friend bool limiter_try_pass(std::initializer_list<SpeedLimiter*> limiters, std::uint64_t n);
    friend std::chrono::steady_clock::duration limiter_wait_time(const std::shared_ptr<SpeedLimiter>& limiter,
                                                                 std::uint64_t n);
    struct Waiter;
    class Registration;

    // The allowance refilled up to `now` at the current rate, capped at the burst. Needs the lock.
    double allowance_at(platform::Clock::SteadyTime now) const;
    void refill(platform::Clock::SteadyTime now);

    const platform::Clock& clock_;
    std::atomic<std::uint64_t> passed_{0};
    mutable std::mutex mutex_;
    std::optional<std::uint64_t> rate_;  // bytes per second; never 0
    double allowance_ = 0;               // bytes; negative is a debt
    platform::Clock::SteadyTime last_refill_;
    std::vector<Waiter*> waiters_;
};

// A limiter with the rate in bytes per second (none or 0: no limit). The allowance starts empty at the
// creation time. `clock` drives the refill arithmetic (null: the system clock); the waits themselves are
// real timers.
std::shared_ptr<SpeedLimiter> make_speed_limiter(std::optional<std::uint64_t> rate,
                                                 const platform::Clock* clock = nullptr);

// Lets n bytes pass: counts them, takes them from the allowance (which may go into debt, so a chunk larger
// than the burst never waits for ever) and waits while the allowance is negative. Never fails. Safe to
// race against a cancel token and drop: the waiter unregisters when its frame goes, however it goes. An
// Asio cancellation ends the wait with operation_aborted like any Asio wait. A null limiter limits nothing.
asio::awaitable<void> limiter_acquire(std::shared_ptr<SpeedLimiter> limiter, std::uint64_t n);

// Lets n bytes pass every limiter given (nulls are skipped) at once when none of them would wait: no limit,
// or allowance for all n and nobody waiting before. Otherwise takes nothing and is false, for the caller to
// acquire as usual. For callers that cannot wait where they are.
bool limiter_try_pass(std::initializer_list<SpeedLimiter*> limiters, std::uint64_t n);

// A new rate (none or 0: no limit). Equal to the current one: nothing happens. Otherwise the allowance
// earned at the old rate is credited first, removing the limit empties it, and every waiter wakes to test
// again at the new rate.
void limiter_set_rate(const std::shared_ptr<SpeedLimiter>& limiter, std::optional<std::uint64_t> rate);
// The same, read as on ? rate : none.
void limiter_set_rate(const std::shared_ptr<SpeedLimiter>& limiter, bool on, std::uint64_t rate);

std::optional<std::uint64_t> limiter_rate(const std::shared_ptr<SpeedLimiter>& limiter);
// Every byte that passed, limited or not.
std::uint64_t limiter_passed(const std::shared_ptr<SpeedLimiter>& limiter);

// How long an acquire of n would wait if it began now (zero without a limit); takes nothing.
std::chrono::steady_clock::duration limiter_wait_time(const std::shared_ptr<SpeedLimiter>& limiter,
                                                      std::uint64_t n);

}  // namespace kzo::engine
