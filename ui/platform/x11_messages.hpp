#pragma once
// Client messages, the way X clients speak to each other and to the window manager: a type and at most five
// 32-bit items about one window.

#include <X11/Xlib.h>

#include <array>

namespace kzo::ui::x11 {

using MessageItems = std::array<long, 5>;

// A message about `window` delivered to `to` alone (no event mask: only the client that made `to` hears it).
void send_client_message(Display* d, Window to, Window window, Atom type, const MessageItems& items);

// A request about `window` to the window manager, which hears it as the one redirecting the root's children.
void ask_window_manager(Display* d, Window window, Atom type, const MessageItems& items);

}  // namespace kzo::ui::x11
