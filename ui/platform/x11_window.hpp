#pragma once
// What GLFW 3.3 does not say to the X server, in our own Xlib calls: the kind of window (override-redirect
// for menus, EWMH window types and states), the owner, the caption buttons, no activation, moves and resizes
// handed to the window manager, frame extents, the active window and the font cursors for the shapes GLFW
// lacks. The display and window are X11 `Display*` and `Window`, kept out of this header.

#include <array>
#include <optional>

#include "ui/core/platform.hpp"
#include "ui/core/window.hpp"

namespace kzo::ui::x11 {

struct Hints {
    WindowKind kind = WindowKind::Normal;
    bool taskbar = true;
    bool decorated = true;
    bool resizable = true;
    bool minimize_button = true;
    bool maximize_button = true;
    bool always_on_top = false;
    // Never given the focus when shown (popups, or every window in offscreen test runs).
    bool no_activation = false;
    unsigned long owner = 0;  // WM_TRANSIENT_FOR; 0 for none
};

// Hints from a builder; `offscreen` makes every window non-activating.
Hints hints_of(const WindowBuilder& b, unsigned long owner, bool offscreen);
// Menus and drop-downs: the window manager never sees them, so they sit exactly where they are put and
// never take the focus.
bool is_override_redirect(WindowKind kind);

// Everything in `h`, on a window that has not been mapped yet (states are then plain properties).
void apply_before_map(void* display, unsigned long window, const Hints& h);
// The hints that differ between `was` and `now` on a window that may be mapped: states then go to the
// window manager as _NET_WM_STATE requests. The override-redirect flag is not changed on a mapped window.
void apply_changes(void* display, unsigned long window, bool mapped, const Hints& was, const Hints& now);

// Someone manages the screen (_NET_SUPPORTING_WM_CHECK names a live window).
bool window_manager_running(void* display);
// _NET_ACTIVE_WINDOW, when a window manager keeps it.
std::optional<unsigned long> active_window(void* display);
// left, right, top, bottom in px, from _NET_FRAME_EXTENTS; none before the window manager has framed it.
std::optional<std::array<long, 4>> frame_extents(void* display, unsigned long window);

// Unmaps the window and tells the window manager it is withdrawn (ICCCM's synthetic UnmapNotify): an unmap
// alone leaves an iconified window in the manager's hands, listed as minimized.
void withdraw(void* display, unsigned long window);

// _NET_WM_MOVERESIZE directions.
enum class MoveResize : int {
    TopLeft = 0,
    Top = 1,
    TopRight = 2,
    Right = 3,
    BottomRight = 4,
    Bottom = 5,
    BottomLeft = 6,
    Left = 7,
    Move = 8,
};
// Hands a pointer drag that started at (root_x, root_y) to the window manager, which then moves or resizes
// the window until the button goes up.
void start_move_resize(void* display, unsigned long window, MoveResize how, int root_x, int root_y,
                       int button);

// The X font cursor for shapes GLFW 3.3 has no cursor for (diagonal resizes, move); 0 for the others.
unsigned long font_cursor(void* display, CursorIcon icon);
void define_cursor(void* display, unsigned long window, unsigned long cursor);
void free_cursor(void* display, unsigned long cursor);

}  // namespace kzo::ui::x11
