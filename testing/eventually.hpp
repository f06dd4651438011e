#pragma once
// Polling for what another thread or process brings about in its own time.

#include <chrono>
#include <functional>
#include <thread>

namespace kzo::testing {

// Asks the condition every few milliseconds until it holds (true) or the limit has passed (false); it is
// asked at least once, and once more at the limit.
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = std::chrono::seconds(30),
                       std::chrono::milliseconds step = std::chrono::milliseconds(5)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= until) return condition();
        std::this_thread::sleep_for(step);
    }
    return true;
}

}  // namespace kzo::testing
