#pragma once
// Whether another program's window lies over a top-level window, as the window manager stacks them
// (_NET_CLIENT_LIST_STACKING): one above it that is shown, not minimized, not kept above the rest and owned
// by another process, overlapping it. On a connection of its own, so any thread may ask.

#include <string>

namespace kzo::ui::x11 {

// True also when the window cannot be found or measured: the caller then brings it to the front rather than
// hiding a window the user may not see.
bool window_covered(const std::string& display, unsigned long window);

}  // namespace kzo::ui::x11
