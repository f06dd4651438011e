#pragma once
// A count of the X events that can change what a window's info reports (its geometry, mapping, focus, frame
// extents and states, the screen's size and work area), taken as Xlib reads them off the connection. A
// window's info is queried again only when the count moved, so a pass in which nothing of that happened
// makes no round trips. A new title's properties are not counted. The display is an X11 `Display*`, kept out
// of this header.

#include <cstdint>

namespace kzo::ui::x11 {

// Starts counting on `display` (once per display; later calls do nothing) and selects the root window's
// property and structure changes, so that work area and screen size changes are counted too.
void watch_changes(void* display);
// Stops counting on `display` (before it closes).
void unwatch_changes(void* display);
// Reads whatever already waits on the connection, without waiting, and returns the count.
std::uint64_t changes(void* display);
// Counts one change made some other way (our own requests, monitor callbacks).
void note_change();
// The window manager's frame of one of our windows, whose moves are counted apart: the toolkit hears
// nothing of them, so a window put back from the taskbar would otherwise wait for its next event to be
// asked where it is.
void watch_frame_moves(unsigned long frame);
std::uint64_t frame_moves();

}  // namespace kzo::ui::x11
