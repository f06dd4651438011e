#pragma once
// The desktop's window follow on an X display: the windows named after the file are noted before the open,
// and the program's new one is brought to the front once it shows (or the wait ends after the limit).

#include <string>

#include "app/core/ports/desktop_port.hpp"
#include "ui/platform/x11_follow.hpp"

namespace kzo::window {

// Empty display: none to watch, and opens follow nothing.
app::WindowFollow x11_window_follow(std::string display, ui::x11::FollowTimes times = {});

}  // namespace kzo::window
