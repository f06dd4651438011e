// The busy decision over its facts: the test mode and the locked screen first, then the active window: ours,
// the desktop and panels are free; a window shown full screen, or an unframed unmaximized one covering its
// whole monitor, keeps the user busy; a maximized or framed one covering it does not.

#include "app/core/view/desktop/busy_state.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace kzo::app {
namespace {

// Left, top, right, bottom: a 1920 by 1080 screen whose left edge is at 1920, so a decision that
// measured from 0 would fail these cases.
constexpr ScreenBox kMonitor{1920, 0, 3840, 1080};

// The starting point of the table's cases: the window's box equals the monitor's and the flags
// keep their defaults. The first case leaves it unedited and expects FullScreenApp, so each Free
// case below shows what its own edit changes.
ActiveWindowFacts covering() {
    ActiveWindowFacts w;
    w.window = kMonitor;
    w.monitor = kMonitor;
    return w;
}

TEST(BusyState, TheFactsDecide) {
    struct Case {
        std::string name;
        std::function<void(BusyFacts&)> edit;
        BusyState state;
    } cases[] = {
        {"a borderless window covering its monitor", [](BusyFacts&) {}, BusyState::FullScreenApp},
        {"larger than its monitor",
         [](BusyFacts& f) {
             // 20 pixels beyond the monitor on every side: covering means reaching at least its
             // edges, not matching them.
             f.active->window = {1900, -20, 3860, 1100};
         },
         BusyState::FullScreenApp},
        {"shown full screen by the window manager",
         [](BusyFacts& f) {
             f.active->full_screen = true;
             // A 10 by 10 box far from the monitor, so the window manager's flag alone has to
             // decide.
             f.active->window = {0, 0, 10, 10};
         },
         BusyState::FullScreenApp},
        {"the locked screen wins over everything",
         [](BusyFacts& f) {
             // Marking the window as ours would give Free by itself, so this fixes that the lock
             // is asked about first.
             f.locked = true;
             f.active->ours = true;
         },
         BusyState::LockedScreen},
        {"locked while a window covers its monitor", [](BusyFacts& f) { f.locked = true; },
         BusyState::LockedScreen},
        {"the test mode is never busy",
         [](BusyFacts& f) {
             // Locked as well, to show that the test mode comes even before the lock.
             f.offscreen = true;
             f.locked = true;
         },
         BusyState::Free},
        {"maximized", [](BusyFacts& f) { f.active->maximized = true; }, BusyState::Free},
        {"framed", [](BusyFacts& f) { f.active->framed = true; }, BusyState::Free},
        {"minimized", [](BusyFacts& f) { f.active->minimized = true; }, BusyState::Free},
        {"one of ours, even full screen",
         [](BusyFacts& f) {
             // Our own window stays free although the full-screen flag is set, so ownership has to
             // be asked before that flag.
             f.active->ours = true;
             f.active->full_screen = true;
         },
         BusyState::Free},
        {"the desktop covers its monitor", [](BusyFacts& f) { f.active->desktop_or_dock = true; },
         BusyState::Free},
        {"a pixel short", [](BusyFacts& f) { f.active->window.right -= 1; }, BusyState::Free},
        {"no monitor known", [](BusyFacts& f) { f.active->monitor.reset(); }, BusyState::Free},
        {"an empty monitor",
         [](BusyFacts& f) {
             f.active->monitor = ScreenBox{5, 5, 5, 900};
         },
         BusyState::Free},
        {"no display or no active window", [](BusyFacts& f) { f.active.reset(); }, BusyState::Free},
    };
    for (const Case& c : cases) {
        // Built anew for each case so that no edit reaches the next one. The active window must be
        // set before the edit runs, because most edits write through it.
        BusyFacts facts;
        facts.active = covering();
        c.edit(facts);
        EXPECT_EQ(decide_busy(facts), c.state) << c.name;
    }
}

TEST(BusyState, TheLogWordsOfEachState) {
    EXPECT_EQ(busy_state_text(BusyState::FullScreenApp), "a full-screen app");
    EXPECT_EQ(busy_state_text(BusyState::LockedScreen), "the locked screen");
    // Free has no words, just an empty text.
    EXPECT_EQ(busy_state_text(BusyState::Free), "");
}

}  // namespace
}  // namespace kzo::app
