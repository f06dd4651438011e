#pragma once
// The part of the main window's frame that the frames own, in the frame's order: the head with the popup
// hold and the duplicate window, the Find file window, the notice window and the frame's end.

#include "app/window/base/window_namespace.hpp"
#include "app/window/frames/secondary_windows.hpp"
#include "app/window/tests/window_testing_namespace.hpp"

namespace kzo::window::testing {

inline void frames_update(WindowModel& door, WindowsState& state, Ui& root) {
    window_frame_head(door, state);
    handoff_step(door, state, root);
    find_step(state, root);
    notice_step(door, state, root);
    window_frame_end(state, root);
}

}  // namespace kzo::window::testing
