#pragma once
// What the application object asks of the face that shows it: the window, or the headless loop. The core
// never draws; it asks for a frame, for a window, or for a notice to be shown.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/core/ports/notice_text.hpp"
#include "app/core/ports/window_request.hpp"

namespace kzo::app {

// A message box: its title's catalogue source and what it says, both worded where it is shown.
struct Notice {
    std::string title;
    NoticeText text;
    bool operator==(const Notice&) const = default;
};

// A repaint request bound to the face, for worker threads.
using Repaint = std::function<void()>;

class AppFace {
  public:
    virtual ~AppFace() = default;
    // Called from any thread: draw a new frame (or run a loop pass) soon.
    virtual void request_repaint() = 0;
    // Called on the owning thread: a window the core wants opened or brought forward; the face decides
    // how (the headless face answers without one).
    virtual void request_window(const WindowRequest& request) = 0;
    // Called from any thread.
    virtual void post_notice(const Notice& notice) = 0;
};

// A repaint request that holds the face weakly: a worker may outlive it.
inline Repaint face_repaint(const std::shared_ptr<AppFace>& face) {
    return [weak = std::weak_ptr<AppFace>(face)] {
        if (auto f = weak.lock()) f->request_repaint();
    };
}

}  // namespace kzo::app
