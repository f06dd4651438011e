/*
 * Turns the active window's facts and the session's lock into one busy state, and that state into
 * a hold reason or into words. BusyWatch::open decides once whether there is a reader; each later
 * call of state reads the window afresh through it and leaves the verdict to decide_busy. Without
 * a reader or an active window, the lock is the only fact passed on.
 */
#include "app/window/main/start/busy_watch.hpp"

#include <unistd.h>

#include "app/window/base/window_namespace.hpp"
#include "app/window/main/start/session_watch.hpp"
#include "platform/files/known_folders.hpp"
#include "platform/files/test_hooks.hpp"

namespace kzo::window {

namespace {

app::ScreenBox box_of(const x11::ScreenRect& r) {
    return {r.left, r.top, r.right, r.bottom};
}

std::uint32_t this_process() {
    return static_cast<std::uint32_t>(::getpid());
}

}  // namespace

app::ActiveWindowFacts busy_facts_of(const x11::ActiveWindowFacts& f, std::uint32_t ours) {
    app::ActiveWindowFacts a;
    // A process id of 0 counts as unknown, so it is not taken for ours even if `ours` were 0.
    a.ours = f.pid != 0 && f.pid == ours;
    a.desktop_or_dock = f.desktop_or_dock;
    a.full_screen = f.full_screen;
    a.maximized = f.maximized;
    a.minimized = f.minimized;
    a.framed = f.framed;
    a.window = box_of(f.window);
    if (f.monitor) a.monitor = box_of(*f.monitor);
    return a;
}

std::optional<HoldReason> hold_reason_of(app::BusyState state) {
    switch (state) {
        case app::BusyState::FullScreenApp:
            return HoldReason::FullScreenApp;
        case app::BusyState::FullScreenGame:
            return HoldReason::FullScreenGame;
        case app::BusyState::Presentation:
            return HoldReason::Presentation;
        case app::BusyState::LockedScreen:
            return HoldReason::LockedScreen;
        case app::BusyState::Free:
            return std::nullopt;
    }
    return std::nullopt;
}

BusyWatch BusyWatch::open(std::optional<std::string> display) {
    BusyWatch w;
    w.offscreen_ = platform::offscreen_test_mode_now();
    // Only a missing name falls back to the environment; an empty one passed in stays empty and
    // opens no reader.
    if (!display) display = platform::env_var("DISPLAY");
    if (!w.offscreen_ && display && !display->empty()) w.reader_ = x11::ActiveWindowReader::open(*display);
    return w;
}

app::BusyState BusyWatch::state(bool locked) {
    app::BusyFacts facts;
    facts.locked = locked;
    if (reader_)
        if (std::optional<x11::ActiveWindowFacts> active = reader_->current())
            facts.active = busy_facts_of(*active, this_process());
    return app::decide_busy(facts);
}

std::function<std::optional<std::string>()> crash_busy_probe() {
    // std::function needs a copyable callable, so the watch sits behind a shared pointer: copies
    // of the probe use one watch and one connection. The inner optional stays empty until the
    // first ask.
    auto watch = std::make_shared<std::optional<BusyWatch>>();
    return [watch]() -> std::optional<std::string> {
        if (!*watch) *watch = BusyWatch::open();
        // A lock state that cannot be read counts as unlocked.
        const app::BusyState state = (*watch)->state(session_locked_now().value_or(false));
        if (state == app::BusyState::Free) return std::nullopt;
        return std::string(app::busy_state_text(state));
    };
}

}  // namespace kzo::window
