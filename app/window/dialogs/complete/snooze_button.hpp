#pragma once
// The row under a completion window's buttons: "Don't show this dialog again" and the "Snooze" menu
// button with its four lengths (30 minutes, 1 hour, 8 hours, until the program restarts). Both completion
// windows use it; what a choice does is the door's once the window closes. Window thread only.

#include <cstdint>

#include "app/window/base/window_namespace.hpp"
#include "ui/core/context.hpp"

namespace kzo::window {

inline constexpr std::uint8_t kNoSnooze = 255;

// The row at `top` + `row_y` from `left`, ending by `right`; `dont_show_again` is the check box's. Gives the
// menu item picked in this frame (0 to 3), else kNoSnooze.
std::uint8_t snooze_button(Ui& ui, float left, float top, float row_y, bool& dont_show_again, float right);

}  // namespace kzo::window
