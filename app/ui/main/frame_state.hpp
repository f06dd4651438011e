#pragma once
// What the main window's frame keeps between frames.

namespace kzo::ui {

struct FrameState {};

}  // namespace kzo::ui
