/*
 * Stands in for the window: repaint requests become wake-ups and the rest become log lines. A wake
 * is kept in a flag until a wait takes it, so one that comes while the loop is busy ends the next
 * wait at once.
 */
#include "app/headless/headless_face.hpp"

#include <string>

#include "crash/crash_test.hpp"
#include "platform/runtime/log.hpp"

namespace kzo::headless {

void Waker::wake() {
    {
        std::lock_guard lock(mutex_);
        woken_ = true;
    }
    // Notified after the lock is released, so the woken thread does not run straight into a held
    // mutex.
    changed_.notify_one();
}

bool Waker::wait_for(std::chrono::steady_clock::duration limit) {
    std::unique_lock lock(mutex_);
    bool woke = changed_.wait_for(lock, limit, [this] { return woken_; });
    woken_ = false;
    return woke;
}

void HeadlessFace::request_repaint() {
    if (waker_) waker_->wake();
}

void HeadlessFace::request_window(const app::WindowRequest& request) {
    // The window-by-name crash tests fail here, on the thread that serves the requests.
    if (request.kind == app::WindowKind::Named && crash::take_crash_test_request(request.name)) return;
    std::string line = "window asked without a window: " + app::window_request_text(request);
    if (request.item) line += " (download " + std::to_string(*request.item) + ")";
    log::info(kHeadlessLogTarget, line);
}

void HeadlessFace::post_notice(const app::Notice& notice) {
    log::info(kHeadlessLogTarget, "notice: " + notice.title + ": " + notice.text.logged());
}

}  // namespace kzo::headless
