/*
 * Implements waiting on real and on simulated time with the same cancel rule. A wait given a token
 * registers a callback on it, sleeps on a condition variable and checks deadline and token again
 * after a wake. The fake clock keeps its times and its count of waiters under one mutex and
 * announces changes through one condition variable.
 */
#include "platform/runtime/clock.hpp"

namespace kzo::platform {

namespace {

// Sleeps on a private condition variable until the real clock of `deadline` reaches it, or the token
// is cancelled.
template <class TimePoint>
bool real_wait(TimePoint deadline, const CancelToken* token) {
    using Clk = typename TimePoint::clock;
    // The order of these locals matters. The lock is released first, then the registration goes,
    // which waits for a callback still running and perhaps blocked on the mutex; the mutex and
    // condition variable it uses go last.
    std::mutex mutex;
    std::condition_variable woken;
    CancelRegistration registration;
    if (token)
        registration = token->on_cancel([&] {
            std::lock_guard lock(mutex);
            woken.notify_all();
        });
    std::unique_lock lock(mutex);
    while (Clk::now() < deadline) {
        // The token is marked cancelled before its callback takes the mutex, so the notice cannot
        // fall between this check and the wait below. A deadline already passed wins over a
        // cancel.
        if (token && token->is_cancelled()) return false;
        woken.wait_until(lock, deadline);
    }
    return true;
}

}  // namespace

bool SystemClock::wait_steady(SteadyTime deadline, const CancelToken* token) const {
    return real_wait(deadline, token);
}

bool SystemClock::wait_system(SystemTime deadline, const CancelToken* token) const {
    return real_wait(deadline, token);
}

const Clock& default_clock() {
    // Never destroyed: threads joined as the statics go, or a worker past its wait at exit, may read it.
    static const SystemClock* const clock = new SystemClock;
    return *clock;
}

std::uint64_t ms_between(Clock::SteadyTime start, Clock::SteadyTime now) {
    // Without this a negative difference would turn into a huge unsigned number.
    if (now <= start) return 0;
    return static_cast<std::uint64_t>(std::chrono::floor<std::chrono::milliseconds>(now - start).count());
}

std::int64_t utc_secs(Clock::SystemTime when) {
    return std::chrono::floor<std::chrono::seconds>(when.time_since_epoch()).count();
}

std::int64_t utc_now_secs() {
    return utc_secs(std::chrono::system_clock::now());
}

FakeClock::FakeClock()
    : FakeClock(std::chrono::sys_days(std::chrono::year(2024) / 1 / 1), SteadyTime(std::chrono::hours(1))) {}

FakeClock::FakeClock(SystemTime system_start, SteadyTime steady_start)
    : system_(system_start), steady_(steady_start) {}

Clock::SystemTime FakeClock::system_now() const {
    std::lock_guard lock(mutex_);
    return system_;
}

Clock::SteadyTime FakeClock::steady_now() const {
    std::lock_guard lock(mutex_);
    return steady_;
}

void FakeClock::advance(std::chrono::steady_clock::duration step) {
    if (step <= step.zero()) return;
    {
        std::lock_guard lock(mutex_);
        steady_ += step;
        system_ += std::chrono::duration_cast<std::chrono::system_clock::duration>(step);
    }
    changed_.notify_all();
}

void FakeClock::set_system(SystemTime now) {
    {
        std::lock_guard lock(mutex_);
        system_ = now;
    }
    changed_.notify_all();
}

void FakeClock::set_steady(SteadyTime now) {
    std::chrono::steady_clock::duration step;
    {
        std::lock_guard lock(mutex_);
        // Only computed under the lock, since advance() locks the same mutex. From 1 h to 1 h 5 s
        // the step is 5 s; an earlier `now` gives a negative step, which advance() ignores.
        step = now - steady_;
    }
    advance(step);
}

std::size_t FakeClock::waiters() const {
    std::lock_guard lock(mutex_);
    return waiters_;
}

bool FakeClock::wait_for_waiters(std::size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return waiters_ >= count; });
}

template <class Reached>
bool FakeClock::wait_while(const CancelToken* token, Reached reached) const {
    // Registered before taking the lock: on an already cancelled token the callback runs at once and locks.
    CancelRegistration registration;
    if (token)
        registration = token->on_cancel([this] {
            std::lock_guard lock(mutex_);
            changed_.notify_all();
        });
    std::unique_lock lock(mutex_);
    // The mutex stays held until the wait releases it, so whoever sees this count knows the waiter
    // is parked and advance() can wake it.
    ++waiters_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return reached() || (token && token->is_cancelled()); });
    --waiters_;
    changed_.notify_all();
    // Asked again, so a deadline reached together with a cancel gives true.
    return reached();
}

// The lambda reads the time without locking because wait_while() calls it with the mutex held.
bool FakeClock::wait_steady(SteadyTime deadline, const CancelToken* token) const {
    return wait_while(token, [&] { return steady_ >= deadline; });
}

bool FakeClock::wait_system(SystemTime deadline, const CancelToken* token) const {
    return wait_while(token, [&] { return system_ >= deadline; });
}

}  // namespace kzo::platform
