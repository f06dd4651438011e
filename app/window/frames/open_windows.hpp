#pragma once
// The open-window register of the window thread: each window drawn in a frame notes its id; at the frame's
// end the opened and closed ones are logged by name and the sets rotate. The crash monitor's record lists the
// previous frame's names. A name is the window's id, except that every download's progress window
// ("progress-" and the download id) is named "progress".

#include <set>
#include <string>
#include <string_view>

#include "app/window/base/window_namespace.hpp"

namespace kzo::window {

void note_open_window(std::string_view name);
// Logs "window opened: {name}" and "window closed: {name}" against the last frame, then rotates.
void finish_open_windows_frame();
// The window ids of the last complete frame, sorted.
const std::set<std::string>& previous_open_windows();
// The names of the last complete frame, sorted: every progress window counts once, as "progress".
std::set<std::string> previous_window_names();
// Back to nothing noted (tests).
void reset_open_windows();

}  // namespace kzo::window
