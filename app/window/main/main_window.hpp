#pragma once
// The main window's own state beside the application object, which keeps what outlives a run. Each part
// of the window keeps its record here: the frame (heartbeat, placement, open windows), the layout (menus,
// toolbar, tree, preview) and the list's gestures and offsets.

#include "app/window/base/window_namespace.hpp"
#include "app/window/main/frame_state.hpp"
#include "app/window/main/layout_state.hpp"
#include "app/window/main/list/list_gestures.hpp"

namespace kzo::window {

class WindowFace;

struct MainWindow {
    WindowFace* face = nullptr;  // the core's face while this window shows it, set by the wiring
    FrameState frame;
    LayoutState layout;
    ListGestures list;
};

}  // namespace kzo::window
