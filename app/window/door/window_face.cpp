/*
 * One mutex guards the handle, the waiting window requests and the notice, while the answers flag
 * is atomic and read without it. Posting stores first and asks for a repaint after, and the take
 * methods swap the store for an empty one under the lock, so an entry is handed out once.
 */
#include "app/window/door/window_face.hpp"
#include "app/window/base/window_namespace.hpp"

namespace kzo::window {

void WindowFace::attach(ContextHandle handle) {
    std::lock_guard lock(mutex_);
    handle_ = std::move(handle);
}

void WindowFace::detach() {
    std::lock_guard lock(mutex_);
    handle_.reset();
}

void WindowFace::request_repaint() {
    std::lock_guard lock(mutex_);
    if (handle_) handle_->request_repaint();
}

void WindowFace::request_answers() {
    // Set before the wake, so the woken loop finds it; without a handle it simply stays set.
    answers_.store(true);
    std::lock_guard lock(mutex_);
    if (handle_) handle_->wake();
}

void WindowFace::request_window(const app::WindowRequest& request) {
    {
        std::lock_guard lock(mutex_);
        windows_.push_back(request);
    }
    // Called after the inner block has released the mutex, which request_repaint locks again and
    // which is not recursive.
    request_repaint();
}

void WindowFace::post_notice(const app::Notice& notice) {
    {
        std::lock_guard lock(mutex_);
        notice_ = notice;
    }
    request_repaint();
}

std::vector<app::WindowRequest> WindowFace::take_window_requests() {
    std::lock_guard lock(mutex_);
    return std::exchange(windows_, {});
}

std::optional<app::Notice> WindowFace::take_notice() {
    std::lock_guard lock(mutex_);
    return std::exchange(notice_, std::nullopt);
}

}  // namespace kzo::window
