#pragma once
// Real-window tests drive the loop themselves: passes run whenever input waits or a repaint is due, and the
// platform sleeps until the next event or deadline in between.

#include <chrono>
#include <functional>

#include "ui/core/context.hpp"

namespace kzo::ui::testing {

// Until `done` holds (true) or `limit` of real time passes (false); `after_pass` runs after each pass.
bool pump_until(Context& ctx, const std::function<void(Ui&)>& ui, const std::function<bool()>& done,
                std::chrono::milliseconds limit, const std::function<void()>& after_pass = {});

}  // namespace kzo::ui::testing
