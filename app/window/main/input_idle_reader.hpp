#pragma once
// The user's idle time for the shared speed limit's "Only while I'm using the computer": the main window
// hands the core a reader over its own X connection once it has one (again when the connection changes).
// The reader answers none once the window's context is gone, and whenever the server cannot say.

#include "app/window/base/window_namespace.hpp"
#include "app/window/door/window_model.hpp"
#include "ui/core/context.hpp"

namespace kzo::window {

void follow_input_idle(WindowModel& door, Context& ctx);

}  // namespace kzo::window
