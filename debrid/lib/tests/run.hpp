#pragma once
// Runs debrid coroutines on a runtime of the test's own: the shared HTTP client keeps its connections
// there between the calls.

#include <future>
#include <stdexcept>
#include <utility>

#include "platform/runtime/runtime.hpp"

namespace kzo::debrid::test {

class Loop {
  public:
    Loop() : rt_("debrid-test", 2) {}

    // Waits for the coroutine that `make` gives.
    template <class F>
    auto run(F make) {
        auto done = rt_.run_on_this_thread(make());
        if (!done) std::rethrow_exception(done.error());
        return std::move(*done);
    }
    // For a test that moves a FakeClock while the coroutine waits.
    template <class F>
    auto background(F make) {
        return std::async(std::launch::async,
                          [this, make = std::move(make)]() mutable { return run(std::move(make)); });
    }

  private:
    platform::Runtime rt_;
};

}  // namespace kzo::debrid::test
