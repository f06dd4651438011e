#pragma once
// The face of the application object when no window shows it: a repaint request wakes the serving loop,
// windows and notices nobody could see go to the log.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string_view>

#include "app/core/ports/app_face.hpp"

namespace kzo::headless {

inline constexpr std::string_view kHeadlessLogTarget = "kzo::headless";

// A wake-up with room for one: many wakes before the next wait count as one. Any thread may wake it.
class Waker {
  public:
    void wake();
    // Waits until woken or `limit` passed; true when woken. Takes the wake-up.
    bool wait_for(std::chrono::steady_clock::duration limit);

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool woken_ = false;
};

class HeadlessFace : public app::AppFace {
  public:
    explicit HeadlessFace(std::shared_ptr<Waker> waker) : waker_(std::move(waker)) {}
    void request_repaint() override;
    void request_window(const app::WindowRequest& request) override;
    void post_notice(const app::Notice& notice) override;

  private:
    std::shared_ptr<Waker> waker_;
};

}  // namespace kzo::headless
