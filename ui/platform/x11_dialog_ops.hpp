#pragma once
// What the secondary windows ask of the X window manager beyond their hints: flashing a window that wants
// the user (the urgency hint and demands-attention), the light or dark title bar of window managers that
// follow GTK's theme variant, whether the main window (or a window it owns) is in front, lifting a window
// over others without giving it the focus, and whether bringing the main window forward would take the
// focus from another program. The display and windows are X11 `Display*` and `Window`; a window that is
// gone makes each of them answer as for an absent one, never an X error.

#include <cstdint>

namespace kzo::ui::x11 {

// The ICCCM urgency hint and EWMH's _NET_WM_STATE_DEMANDS_ATTENTION (a request to the window manager once
// the window is mapped); `on` false clears both. False when the window is gone.
bool set_attention(void* display, unsigned long window, bool on);

// _GTK_THEME_VARIANT "dark" or "light". Only a change is written: the variant last written to each window is
// kept (per thread), and windows that are gone leave that record whenever it changes. The same variant again
// asks the server nothing and answers true; else false when the window is gone.
bool set_theme_variant(void* display, unsigned long window, bool dark);

// The active window is `main`, or its owner chain (WM_TRANSIENT_FOR, at most three steps up) reaches it.
bool main_in_front(void* display, unsigned long main);

// Whether bringing `main` forward takes the focus from nobody: `main` is mapped and not minimised, and the
// active window is another of this process's windows, the desktop or a panel.
bool may_raise(void* display, unsigned long main);

enum class Lift : std::uint8_t { NothingToDo = 0, Lifted = 1, Absent = 2 };
// A mapped window put on top of the others without the focus (through the window manager, as a pager asks):
// nothing to do when it is the active window, kept above, minimised, on top already or under this process's
// own windows only.
Lift lift_if_behind(void* display, unsigned long window);

enum class Flash : std::uint8_t { Flashed = 0, InFront = 1, Absent = 2 };
// A window that wants the user: nothing when it is the active window, else its attention asked for.
Flash flash_window(void* display, unsigned long window);

}  // namespace kzo::ui::x11
