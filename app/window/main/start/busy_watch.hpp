#pragma once
// The busy state's readings for the popup hold and the crash monitor: the desktop's active window read on an
// X connection of the watch's own (again only after the server told of a change), and the session's lock,
// both handed as plain facts to `decide_busy`. No display: nobody is busy in front of it. In the off-screen
// test mode the active window is not looked at (the tests' windows lie off-screen), the lock still is.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/core/view/desktop.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/frames/popup_hold.hpp"
#include "ui/platform/x11_active_window.hpp"

namespace kzo::window {

// The reader's facts in the rule's terms; `ours` is this process's id.
app::ActiveWindowFacts busy_facts_of(const x11::ActiveWindowFacts& facts, std::uint32_t ours);
std::optional<HoldReason> hold_reason_of(app::BusyState state);

class BusyWatch {
  public:
    // On the display named (DISPLAY when none); without one the watch sees no active window.
    static BusyWatch open(std::optional<std::string> display = std::nullopt);
    // What keeps the user busy now, with the session's lock as told.
    app::BusyState state(bool locked);

  private:
    std::shared_ptr<x11::ActiveWindowReader> reader_;
    bool offscreen_ = false;
};

// The crash monitor's probe: the busy state's words while busy, none when free. The lock is logind's
// LockedHint (else the screen saver's GetActive) read at each ask; the X connection is the probe's own,
// opened at the first ask.
std::function<std::optional<std::string>()> crash_busy_probe();

}  // namespace kzo::window
