/*
 * Keeps one pending repaint deadline under a mutex. Requests can only bring it forward, each such
 * change calls the wake callback, and take_due clears the deadline once it has passed, so one
 * repaint answers all requests merged into it.
 */
#include "app/ui/core/repaint.hpp"

#include <utility>

namespace kzo::ui {

void RepaintScheduler::request_after(std::chrono::nanoseconds delay) {
    if (delay.count() < 0) delay = std::chrono::nanoseconds{0};
    const SteadyTime at = clock_->steady_now() + std::chrono::duration_cast<SteadyTime::duration>(delay);
    // The wake runs under the lock, so once set_wake({}) returns no call into the old target is in flight.
    std::lock_guard lock(mutex_);
    // With a deadline 50 ms away, a request for 80 ms changes nothing, while one for 20 ms
    // replaces it and wakes.
    if (deadline_ && *deadline_ <= at) return;
    deadline_ = at;
    if (wake_) wake_();
}

std::optional<RepaintScheduler::SteadyTime> RepaintScheduler::next_deadline() const {
    std::lock_guard lock(mutex_);
    return deadline_;
}

bool RepaintScheduler::due() const {
    const auto now = clock_->steady_now();
    std::lock_guard lock(mutex_);
    return deadline_ && *deadline_ <= now;
}

bool RepaintScheduler::take_due() {
    const auto now = clock_->steady_now();
    std::lock_guard lock(mutex_);
    if (!deadline_ || *deadline_ > now) return false;
    deadline_.reset();
    return true;
}

void RepaintScheduler::set_wake(std::function<void()> wake) {
    std::lock_guard lock(mutex_);
    wake_ = std::move(wake);
}

}  // namespace kzo::ui
