#pragma once
// What the main window's layout keeps between frames.

namespace kzo::ui {

struct LayoutState {};

}  // namespace kzo::ui
