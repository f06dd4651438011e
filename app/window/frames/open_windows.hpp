#pragma once
// The open-window register of the window thread: each window drawn in a frame notes its name; at the frame's
// end the opened and closed ones are logged and the sets rotate. The crash monitor's record lists the
// previous frame's names.

#include <set>
#include <string>
#include <string_view>

#include "app/window/base/window_namespace.hpp"

namespace kzo::window {

void note_open_window(std::string_view name);
// Logs "window opened: {name}" and "window closed: {name}" against the last frame, then rotates.
void finish_open_windows_frame();
// The names of the last complete frame, sorted.
const std::set<std::string>& previous_open_windows();
// Back to nothing noted (tests).
void reset_open_windows();

}  // namespace kzo::window
