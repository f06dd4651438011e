#pragma once
// The Options sub-window host: while the Options window's state holds a request, each frame takes it out,
// shows the one window it names (one secondary window of the shared mechanism, never cascaded) with the
// kind's body, and acts on the answer: kept open, the request goes back with the payload as the body left
// it; OK writes the payload into the Options window's working copy; Cancel, Escape or the close box drop
// it. A new request replaces an open one in the same frame, as the old window is then no longer drawn.
// Kinds whose windows are not built yet are dropped, so they never keep OK blocked.

#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/options/options_state.hpp"
#include "app/window/door/window_model.hpp"
#include "app/window/frames/secondary_windows.hpp"

namespace kzo::window {

// Run by the Options window's step right after the Options window in the same frame.
void options_subwindows(WindowModel& door, WindowsState& windows, Ui& root, OptionsState& s);

}  // namespace kzo::window
