#pragma once
// Bringing a top-level window to the front, on a connection of its own so any thread may call it: a
// minimised (iconic) window is mapped again, the window manager is asked through _NET_ACTIVE_WINDOW (as a
// pager asks, which window managers honour), and without a window manager the window is raised and given
// the focus by hand. True when the window is the active one afterwards.

#include <chrono>
#include <string>

namespace kzo::ui::x11 {

bool bring_window_to_front(const std::string& display, unsigned long window,
                           std::chrono::milliseconds settle = std::chrono::milliseconds(1000));

// bring_window_to_front, and when the window manager keeps the window back (its focus-stealing rules), the
// window's attention asked for instead (x11_dialog_ops' set_attention): its taskbar entry flashes.
bool bring_to_front_or_flash(const std::string& display, unsigned long window,
                             std::chrono::milliseconds settle = std::chrono::milliseconds(1000));

}  // namespace kzo::ui::x11
