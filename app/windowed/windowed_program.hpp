#pragma once
// The windowed program: the window's start with the application object behind it. It owns the core the
// window loop runs over, builds it with the program's services once the first window exists, wires the door
// over it for each frame and brings it to rest at the end.

#include <string>
#include <vector>

#include "app/window/base/window_namespace.hpp"

namespace kzo::window {

// The process's exit status, as `run_window` answers it.
int run_windowed_program(const std::vector<std::string>& arguments);

}  // namespace kzo::window
