/*
 * Keeps one deadline for a whole pass and one per window, under a single mutex. A request only
 * ever moves a pending deadline earlier, and wakes the loop when that matters; take_due_pass()
 * clears what has come due and says whose pass to run. After detach() the clock is null, and
 * requests, wakes and takes return without acting.
 */
#include "ui/core/repaint.hpp"

#include <utility>

namespace kzo::ui {

void RepaintScheduler::request_after(std::chrono::nanoseconds delay) {
    if (delay.count() < 0) delay = std::chrono::nanoseconds{0};
    // The wake runs under the lock, so once set_wake({}) returns no call into the old target is in flight.
    std::lock_guard lock(mutex_);
    if (!clock_) return;
    const SteadyTime at = clock_->steady_now() + std::chrono::duration_cast<SteadyTime::duration>(delay);
    // Only the whole-pass deadline is compared: with one window due in 10 ms, a whole pass asked
    // for in 50 ms is still recorded and wakes the loop.
    if (deadline_ && *deadline_ <= at) return;
    deadline_ = at;
    if (wake_) wake_();
}

void RepaintScheduler::request_window_after(ViewportId window, std::chrono::nanoseconds delay) {
    if (delay.count() < 0) delay = std::chrono::nanoseconds{0};
    std::lock_guard lock(mutex_);
    if (!clock_) return;
    const SteadyTime at = clock_->steady_now() + std::chrono::duration_cast<SteadyTime::duration>(delay);
    // Read before the map changes: with the new entry counted in, at < *before could never hold.
    const std::optional<SteadyTime> before = earliest();
    auto [it, made] = windows_.try_emplace(window, at);
    if (!made && it->second <= at) return;
    it->second = at;
    // With a whole pass due in 100 ms, a window request for 150 ms is stored without a wake.
    if (wake_ && (!before || at < *before)) wake_();
}

std::optional<RepaintScheduler::SteadyTime> RepaintScheduler::earliest() const {
    std::optional<SteadyTime> at = deadline_;
    for (const auto& [window, when] : windows_)
        if (!at || when < *at) at = when;
    return at;
}

std::optional<RepaintScheduler::SteadyTime> RepaintScheduler::next_deadline() const {
    std::lock_guard lock(mutex_);
    return earliest();
}

bool RepaintScheduler::due() const {
    std::lock_guard lock(mutex_);
    const std::optional<SteadyTime> at = earliest();
    return clock_ && at && *at <= clock_->steady_now();
}

bool RepaintScheduler::take_due() {
    const DuePass pass = take_due_pass();
    return pass.whole || !pass.windows.empty();
}

DuePass RepaintScheduler::take_due_pass() {
    std::lock_guard lock(mutex_);
    DuePass pass;
    if (!clock_) return pass;
    const SteadyTime now = clock_->steady_now();
    // Must come before the window loop, which reads pass.whole to decide whether a due window is
    // named or just erased.
    if (deadline_ && *deadline_ <= now) {
        deadline_.reset();
        pass.whole = true;
    }
    // A whole pass draws every window: their own requests that came due are fulfilled by it too.
    for (auto it = windows_.begin(); it != windows_.end();) {
        if (it->second > now) {
            ++it;
            continue;
        }
        if (!pass.whole) pass.windows.push_back(it->first);
        it = windows_.erase(it);
    }
    return pass;
}

void RepaintScheduler::wake() {
    std::lock_guard lock(mutex_);
    if (clock_ && wake_) wake_();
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
    windows_.clear();
}

}  // namespace kzo::ui
