#include "ui/core/repaint.hpp"

#include <utility>

namespace kzo::ui {

void RepaintScheduler::request_after(std::chrono::nanoseconds delay) {
    if (delay.count() < 0) delay = std::chrono::nanoseconds{0};
    // The wake runs under the lock, so once set_wake({}) returns no call into the old target is in flight.
    std::lock_guard lock(mutex_);
    if (!clock_) return;
    const SteadyTime at = clock_->steady_now() + std::chrono::duration_cast<SteadyTime::duration>(delay);
    if (deadline_ && *deadline_ <= at) return;
    deadline_ = at;
    if (wake_) wake_();
}

std::optional<RepaintScheduler::SteadyTime> RepaintScheduler::next_deadline() const {
    std::lock_guard lock(mutex_);
    return deadline_;
}

bool RepaintScheduler::due() const {
    std::lock_guard lock(mutex_);
    return clock_ && deadline_ && *deadline_ <= clock_->steady_now();
}

bool RepaintScheduler::take_due() {
    std::lock_guard lock(mutex_);
    if (!clock_ || !deadline_ || *deadline_ > clock_->steady_now()) return false;
    deadline_.reset();
    return true;
}

void RepaintScheduler::set_wake(std::function<void()> wake) {
    std::lock_guard lock(mutex_);
    wake_ = std::move(wake);
}

void RepaintScheduler::detach() {
    std::lock_guard lock(mutex_);
    clock_ = nullptr;
    wake_ = {};
    deadline_.reset();
}

}  // namespace kzo::ui
