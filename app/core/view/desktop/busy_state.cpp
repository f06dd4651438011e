/*
 * Decides from already gathered facts whether the user is busy, and words the answer. The tests
 * run in a fixed order and the first match wins, so the later geometry check sees only plain
 * windows on a known monitor.
 */
#include "app/core/view/desktop/busy_state.hpp"

namespace kzo::app {

std::string_view busy_state_text(BusyState state) {
    switch (state) {
        case BusyState::FullScreenApp:
            return "a full-screen app";
        case BusyState::FullScreenGame:
            return "a full-screen game";
        case BusyState::Presentation:
            return "presentation mode";
        case BusyState::LockedScreen:
            return "the locked screen";
        case BusyState::Free:
            return {};
    }
    return {};
}

BusyState decide_busy(const BusyFacts& facts) {
    if (facts.offscreen) return BusyState::Free;
    // The lock counts even when no active window is known, so it comes before that test.
    if (facts.locked) return BusyState::LockedScreen;
    if (!facts.active) return BusyState::Free;
    const ActiveWindowFacts& w = *facts.active;
    if (w.ours || w.desktop_or_dock) return BusyState::Free;
    if (w.full_screen) return BusyState::FullScreenApp;
    // An ordinary window the user made large, or one with the window manager's frame, is no full screen.
    if (w.minimized || w.maximized || w.framed || !w.monitor) return BusyState::Free;
    const ScreenBox& m = *w.monitor;
    if (m.right <= m.left || m.bottom <= m.top) return BusyState::Free;
    // Edges may overshoot: on a monitor 0,0 to 1920,1080 a window from -1,-1 to 1921,1081 covers
    // it, one ending at 1050 does not.
    const bool covers = w.window.left <= m.left && w.window.top <= m.top && w.window.right >= m.right &&
                        w.window.bottom >= m.bottom;
    return covers ? BusyState::FullScreenApp : BusyState::Free;
}

}  // namespace kzo::app
