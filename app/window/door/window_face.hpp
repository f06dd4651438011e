#pragma once
// The face of the application object while the main window shows it: repaints go to the window's context
// through its handle (from any thread, also before the window exists: the first frame then fulfils them),
// window requests wait for the frame that opens the window, notices wait for the notice window.

#include <atomic>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include "app/core/view/face.hpp"
#include "app/window/base/window_namespace.hpp"
#include "ui/core/context.hpp"

namespace kzo::window {

class WindowFace : public app::AppFace {
  public:
    // The window's context exists: repaints reach it from now on.
    void attach(ContextHandle handle);
    // The context goes: later repaints do nothing.
    void detach();

    void request_repaint() override;
    // An outside request waits in the core's channel: the loop answers it at once, between frames (any
    // thread; before the window exists the first frame takes it).
    void request_answers();
    // Whether one waits (window thread); taken, it is served.
    bool answers_waiting() const { return answers_.load(); }
    bool take_answers() { return answers_.exchange(false); }
    void request_window(const app::WindowRequest& request) override;
    void post_notice(const app::Notice& notice) override;

    // The window requests made since the last call, in order (window thread).
    std::vector<app::WindowRequest> take_window_requests();
    // The newest notice posted since the last call; a newer one replaces an older one.
    std::optional<app::Notice> take_notice();

  private:
    std::mutex mutex_;
    std::optional<ContextHandle> handle_;
    std::vector<app::WindowRequest> windows_;
    std::optional<app::Notice> notice_;
    std::atomic<bool> answers_{false};
};

}  // namespace kzo::window
