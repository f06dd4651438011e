#pragma once
// What keeps the user busy now, so that pop-ups the program opens by itself wait: a full-screen window of
// another program in front, or the locked screen. A pure decision over facts the window side reads (the
// desktop's active window, the session's lock); it keeps nothing and never fails: a fact that could not be
// read counts as free.

#include <cstdint>
#include <optional>
#include <string_view>

namespace kzo::app {

enum class BusyState : std::uint8_t {
    FullScreenApp = 0,
    FullScreenGame = 1,
    Presentation = 2,
    LockedScreen = 3,
    Free = 255
};

// The log words of a busy state ("a full-screen app" ...); empty for Free.
std::string_view busy_state_text(BusyState state);

struct ScreenBox {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const ScreenBox&) const = default;
};

// The desktop's active window as the window manager tells it.
struct ActiveWindowFacts {
    bool ours = false;             // its process is this one
    bool desktop_or_dock = false;  // the desktop or a panel
    bool full_screen = false;      // the window manager shows it full screen
    bool maximized = false;
    bool minimized = false;
    bool framed = false;               // the window manager draws a frame around it
    ScreenBox window;                  // where it lies
    std::optional<ScreenBox> monitor;  // the whole monitor that holds it, none when unknown
};

struct BusyFacts {
    bool offscreen = false;                   // the off-screen test mode
    bool locked = false;                      // the session's screen is locked
    std::optional<ActiveWindowFacts> active;  // none: no display, or no active window
};

BusyState decide_busy(const BusyFacts& facts);

}  // namespace kzo::app
