#pragma once
// How long the user has left the keyboard and the mouse alone, read from the X server's screen-saver
// extension on a window's own connection. None when it cannot be read: no connection, no extension (a
// server built without it), or a Wayland session (WAYLAND_DISPLAY set), whose Xwayland sees only the input
// of X windows. The caller's thread must own the connection (the window thread for a window's).

#include <chrono>
#include <optional>
#include <string>

namespace kzo::ui::x11 {

// Whether the desktop is a Wayland session (WAYLAND_DISPLAY names a compositor).
bool wayland_session();
// `display` is an X11 Display*.
std::optional<std::chrono::milliseconds> input_idle_time(void* display);
// The same on a connection of its own to the display of that name, closed again.
std::optional<std::chrono::milliseconds> input_idle_time_on(const std::string& display_name);

}  // namespace kzo::ui::x11
