#pragma once
// The feeds' port with the wait a test sets: left empty, the stop has nothing to wait for.

#include <chrono>
#include <functional>
#include <optional>

#include "app/core/ports/rss_port.hpp"

namespace kzo::app::testing {

class FakeRssPort final : public RssPort {
  public:
    struct Calls {
        std::function<bool(std::optional<std::chrono::steady_clock::time_point> deadline)> wait_rss_saved;
    };
    Calls on;

    bool wait_rss_saved(std::optional<std::chrono::steady_clock::time_point> deadline) override {
        return on.wait_rss_saved ? on.wait_rss_saved(deadline) : RssPort::wait_rss_saved(deadline);
    }
};

}  // namespace kzo::app::testing
