#include "engine/part/limiter.hpp"

#include <asio/experimental/awaitable_operators.hpp>
#include <asio/experimental/concurrent_channel.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <algorithm>
#include <array>
#include <functional>
#include <utility>

namespace kzo::engine {
namespace {

using Notice = asio::experimental::concurrent_channel<void(asio::error_code, bool)>;
using Duration = std::chrono::steady_clock::duration;

// A waiter never sleeps less than this: a tiny debt would otherwise spin through timer rounds.
constexpr auto kMinWait = std::chrono::milliseconds(1);

double burst_of(std::uint64_t rate) {
    return std::max(static_cast<double>(rate) / 4.0, static_cast<double>(kMinLimiterBurst));
}

Duration time_for(double bytes, std::uint64_t rate) {
    const std::chrono::duration<double> seconds(bytes / static_cast<double>(rate));
    return std::chrono::ceil<Duration>(seconds);
}

}  // namespace

// A waiting acquire's wake-up line. The channel is thread-safe and keeps one notice, so a rate change that
// comes before the waiter starts listening is not lost, and its completion is posted, never run inline
// under the limiter's lock.
struct SpeedLimiter::Waiter {
    explicit Waiter(const asio::any_io_executor& executor) : notice(executor, 1) {}
    Notice notice;
};

// Holds a waiter in the limiter's list for the life of the acquire's frame, however the frame ends.
class SpeedLimiter::Registration {
  public:
    Registration(SpeedLimiter& limiter, Waiter& waiter) : limiter_(limiter), waiter_(waiter) {
        std::lock_guard lock(limiter_.mutex_);
        limiter_.waiters_.push_back(&waiter_);
    }
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;
    ~Registration() {
        std::lock_guard lock(limiter_.mutex_);
        std::erase(limiter_.waiters_, &waiter_);
    }

  private:
    SpeedLimiter& limiter_;
    Waiter& waiter_;
};

SpeedLimiter::SpeedLimiter(std::optional<std::uint64_t> rate, const platform::Clock* clock)
    : clock_(clock != nullptr ? *clock : platform::default_clock()),
      rate_(rate == 0 ? std::nullopt : rate),
      last_refill_(clock_.steady_now()) {}

double SpeedLimiter::allowance_at(platform::Clock::SteadyTime now) const {
    if (!rate_ || now <= last_refill_) return allowance_;
    const double elapsed = std::chrono::duration<double>(now - last_refill_).count();
    return std::min(allowance_ + static_cast<double>(*rate_) * elapsed, burst_of(*rate_));
}

void SpeedLimiter::refill(platform::Clock::SteadyTime now) {
    allowance_ = allowance_at(now);
    last_refill_ = std::max(last_refill_, now);
}

std::shared_ptr<SpeedLimiter> make_speed_limiter(std::optional<std::uint64_t> rate,
                                                 const platform::Clock* clock) {
    return std::make_shared<SpeedLimiter>(rate, clock);
}

asio::awaitable<void> limiter_acquire(std::shared_ptr<SpeedLimiter> limiter, std::uint64_t n) {
    using namespace asio::experimental::awaitable_operators;
    if (!limiter) co_return;
    SpeedLimiter& self = *limiter;
    self.passed_.fetch_add(n, std::memory_order_relaxed);
    {
        std::lock_guard lock(self.mutex_);
        if (!self.rate_) co_return;
        self.refill(self.clock_.steady_now());
        self.allowance_ -= static_cast<double>(n);
        if (self.allowance_ >= 0) co_return;
    }

    const auto executor = co_await asio::this_coro::executor;
    SpeedLimiter::Waiter waiter(executor);
    asio::steady_timer timer(executor);
    // Registered before the first test below, so a change after that test always reaches the notice.
    const SpeedLimiter::Registration registration(self, waiter);
    while (true) {
        Duration wait{};
        {
            std::lock_guard lock(self.mutex_);
            if (!self.rate_) co_return;
            self.refill(self.clock_.steady_now());
            if (self.allowance_ >= 0) co_return;
            wait = std::max<Duration>(time_for(-self.allowance_, *self.rate_), kMinWait);
        }
        timer.expires_after(wait);
        auto sleep = timer.async_wait(asio::use_awaitable);
        auto notice = waiter.notice.async_receive(asio::use_awaitable);
        auto either = std::move(sleep) || std::move(notice);
        co_await std::move(either);
    }
}

bool limiter_try_pass(std::initializer_list<SpeedLimiter*> limiters, std::uint64_t n) {
    constexpr std::size_t kMost = 4;
    std::array<SpeedLimiter*, kMost> all{};
    std::size_t count = 0;
    for (SpeedLimiter* limiter : limiters) {
        if (limiter && count < kMost &&
            std::find(all.begin(), all.begin() + count, limiter) == all.begin() + count) {
            all[count++] = limiter;
        }
    }
    // Always locked in the same order, so two callers with the same limiters never wait on each other.
    for (std::size_t i = 1; i < count; ++i) {
        for (std::size_t j = i; j > 0 && std::less<>()(all[j], all[j - 1]); --j)
            std::swap(all[j], all[j - 1]);
    }
    std::array<std::unique_lock<std::mutex>, kMost> locks;
    for (std::size_t i = 0; i < count; ++i) locks[i] = std::unique_lock(all[i]->mutex_);
    for (std::size_t i = 0; i < count; ++i) {
        const SpeedLimiter& self = *all[i];
        if (!self.rate_) continue;
        if (!self.waiters_.empty() || self.allowance_at(self.clock_.steady_now()) < static_cast<double>(n)) {
            return false;
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        SpeedLimiter& self = *all[i];
        self.passed_.fetch_add(n, std::memory_order_relaxed);
        if (!self.rate_) continue;
        self.refill(self.clock_.steady_now());
        self.allowance_ -= static_cast<double>(n);
    }
    return true;
}

void limiter_set_rate(const std::shared_ptr<SpeedLimiter>& limiter, std::optional<std::uint64_t> rate) {
    if (!limiter) return;
    if (rate == 0) rate.reset();
    SpeedLimiter& self = *limiter;
    std::lock_guard lock(self.mutex_);
    if (rate == self.rate_) return;
    const auto now = self.clock_.steady_now();
    self.refill(now);  // what was earned so far counts at the old rate
    if (!rate) self.allowance_ = 0;
    self.rate_ = rate;
    self.last_refill_ = std::max(self.last_refill_, now);
    // Woken under the lock, so no waiter can leave the list and free its notice meanwhile; a notice only
    // queues the waiter's completion on its own executor.
    for (SpeedLimiter::Waiter* waiter : self.waiters_) waiter->notice.try_send(asio::error_code{}, true);
}

void limiter_set_rate(const std::shared_ptr<SpeedLimiter>& limiter, bool on, std::uint64_t rate) {
    limiter_set_rate(limiter, on ? std::optional<std::uint64_t>(rate) : std::nullopt);
}

std::optional<std::uint64_t> limiter_rate(const std::shared_ptr<SpeedLimiter>& limiter) {
    if (!limiter) return std::nullopt;
    std::lock_guard lock(limiter->mutex_);
    return limiter->rate_;
}

std::uint64_t limiter_passed(const std::shared_ptr<SpeedLimiter>& limiter) {
    return limiter ? limiter->passed_.load(std::memory_order_relaxed) : 0;
}

std::chrono::steady_clock::duration limiter_wait_time(const std::shared_ptr<SpeedLimiter>& limiter,
                                                      std::uint64_t n) {
    if (!limiter) return {};
    std::lock_guard lock(limiter->mutex_);
    if (!limiter->rate_) return {};
    const double left = limiter->allowance_at(limiter->clock_.steady_now()) - static_cast<double>(n);
    if (left >= 0) return {};
    return time_for(-left, *limiter->rate_);
}

}  // namespace kzo::engine
