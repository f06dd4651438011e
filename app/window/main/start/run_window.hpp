#pragma once
// The window program from its start to its end: the launch switches and the hand-over to a running
// instance (or the data folder's lock), the request channel and the IPC listener, the list, logging and
// crash reports, the renderer attempts, then the window loop over the program's core until Exit, a session
// end or a stop signal; then the list is saved and everything stops.

#include <string>
#include <vector>

#include "app/window/base/window_namespace.hpp"
#include "model/settings.hpp"
#include "ui/core/context.hpp"
#include "ui/core/window.hpp"

namespace kzo::window {

// A start by the browser's host that could open no window: the caller serves it without one.
inline constexpr int kNoWindowForHost = -1;

class LoopCore;

// The process's exit status: 0 after a normal end or a hand-over, 1 when no renderer could open a window
// (kNoWindowForHost for a /fromhost start). `core` is built once a window exists and stopped at the end.
int run_window(const std::vector<std::string>& arguments, LoopCore& core);

// The main window's first description: the title, the saved placement when it is usable (wide and tall
// enough, its corner on a monitor, no zoom override), else 930 x 470 at the zoom; hidden for a hidden
// start; in the test mode at KZO_OFFSCREEN_AT ("x,y", else -20000,-20000), without focus or taskbar button.
struct MainWindowPlan {
    WindowBuilder builder;
    bool maximize = false;
};
MainWindowPlan main_window_plan(const model::Settings& settings, float zoom, bool hidden,
                                const std::vector<Monitor>& monitors, bool zoom_overridden, bool offscreen,
                                const std::optional<std::string>& offscreen_at);

}  // namespace kzo::window
