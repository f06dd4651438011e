#pragma once
// The passes of a window test over the real core, as the window loop runs them: the core's tick, then a
// frame, until the test's condition holds.

#include <chrono>
#include <functional>

#include "app/window/base/window_namespace.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "app/windowed/tests/real_core.hpp"
#include "testing/eventually.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::window::testing {

// Passes until `done` (a minute at most), the core's tick between them.
inline bool run_until(RealCore& core, Harness& h, const std::function<void(Ui&)>& frame,
                      const std::function<bool()>& done) {
    using namespace std::chrono_literals;
    return kzo::testing::eventually(
        [&] {
            core.run_tick();
            h.run(frame);
            return done();
        },
        60s, 20ms);
}

}  // namespace kzo::window::testing
