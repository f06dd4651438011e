#pragma once
// Window geometry shared by windows that draw their own frame: fitting a window into its monitor's work
// area (the main window after each zoom change, the crash report window with its preferred size) and the
// resize borders of an undecorated window, which hand the resize to the window manager.

#include <optional>

#include "app/window/base/window_namespace.hpp"
#include "ui/core/context.hpp"

namespace kzo::window {

// What a window may take on the monitor under `at`: its work area less 16 wide and 40 high (pt).
std::optional<Vec2> window_room_at(Context& ctx, Vec2 at);

struct WindowFit {
    std::optional<Vec2> inner_size;  // pt, asked only when it moves by more than half a point
    std::optional<Vec2> position;    // pt, the outer top-left corner
    bool operator==(const WindowFit&) const = default;
};

// The fit of a window with `info` on a monitor whose work area is `work`: the inner size held within the
// room (with a preferred size, a side that is cut gives the other 17 pt for its scroll bar), never below the
// minimum the room allows, and the window moved back inside the work area. Nothing for a maximized window
// or one whose rectangles are not known.
WindowFit plan_window_fit(const ViewportInfo& info, Rect work, Vec2 minimum, std::optional<Vec2> preferred);

// plan_window_fit on the current window and its monitor, asked of the window; false when the window's
// rectangles or its monitor are not known yet (nothing was looked at).
bool fit_window_to_monitor(Context& ctx, Vec2 minimum, std::optional<Vec2> preferred);

// The edges (4 pt) and corners (12 pt) of an undecorated window `area` wide: the resize cursor over them, and
// a primary press there starts the window manager's resize. Nothing while the window is maximized.
void window_resize_borders(Ui& ui, Rect area);

}  // namespace kzo::window
