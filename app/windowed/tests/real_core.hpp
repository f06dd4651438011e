#pragma once
// The real core behind the door the program wires, for the window tests that need what the core does with
// what they ask: `RealCore` owns the core and its read-outs, and `door()` is the program's door over it. A
// test over a core of another fixture makes the same door (`CoreWindowModel`) over that core.

#include "app/core/tests/window/window_core.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "app/windowed/core_window_model.hpp"

namespace kzo::window::testing {

using RealCore = app::testing::WindowCore<CoreWindowModel>;

}  // namespace kzo::window::testing
