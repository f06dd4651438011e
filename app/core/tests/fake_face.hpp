/*
 * Counts repaint requests in an atomic and appends window requests and notices to lists under one
 * mutex, so the core may call in from several threads while a test runs.
 */
#pragma once
// A face that records what the core asked of it.

#include <atomic>
#include <mutex>
#include <vector>

#include "app/core/ports/app_face.hpp"

namespace kzo::app::testing {

class RecordingFace final : public AppFace {
  public:
    void request_repaint() override { ++repaints; }
    void request_window(const WindowRequest& request) override {
        std::lock_guard lock(mutex);
        windows.push_back(request);
    }
    void post_notice(const Notice& notice) override {
        std::lock_guard lock(mutex);
        notices.push_back(notice);
    }
    // Hands out a copy made under the lock, so a test can walk through it while further notices
    // are being added.
    std::vector<Notice> notices_now() {
        std::lock_guard lock(mutex);
        return notices;
    }

    std::atomic<int> repaints{0};
    std::mutex mutex;
    std::vector<WindowRequest> windows;
    std::vector<Notice> notices;
};

}  // namespace kzo::app::testing
