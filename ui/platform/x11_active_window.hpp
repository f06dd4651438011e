#pragma once
// The desktop's active window as the window manager tells it (_NET_ACTIVE_WINDOW on the root): whose process
// it is, whether it is the desktop or a panel, whether it is shown full screen, maximized, minimized or with
// a frame, where it lies and the monitor that holds it. Read on a connection of its own, and read again only
// after the X server told of a change (the root's active window, the active window's state, frame, type or
// geometry), so asking every second costs one look at the event queue. One thread at a time.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace kzo::ui::x11 {

struct ScreenRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const ScreenRect&) const = default;
};

struct ActiveWindowFacts {
    std::uint32_t pid = 0;  // _NET_WM_PID, 0 when the window gives none
    bool desktop_or_dock = false;
    bool full_screen = false;
    bool maximized = false;  // both ways
    bool minimized = false;
    bool framed = false;  // _NET_FRAME_EXTENTS has a side above 0
    ScreenRect window;
    std::optional<ScreenRect> monitor;
};

class ActiveWindowReader {
  public:
    // None when the display cannot be opened.
    static std::unique_ptr<ActiveWindowReader> open(const std::string& display_name);
    ~ActiveWindowReader();
    ActiveWindowReader(const ActiveWindowReader&) = delete;
    ActiveWindowReader& operator=(const ActiveWindowReader&) = delete;

    // The active window now; none when there is none. Reads the server only after a change was told.
    std::optional<ActiveWindowFacts> current();
    // How often the facts were read from the server.
    std::uint64_t reads() const { return reads_; }

    struct State;

  private:
    ActiveWindowReader() = default;
    std::unique_ptr<State> state_;
    std::uint64_t reads_ = 0;
};

}  // namespace kzo::ui::x11
