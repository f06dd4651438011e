#pragma once
// The whole content of the main window, drawn anew each frame inside the central panel.

#include "app/core/app_core.hpp"
#include "app/ui/core/geometry.hpp"
#include "app/ui/core/ui.hpp"
#include "app/ui/main/main_window.hpp"

namespace kzo::ui {

void main_window_layout(app::AppCore& app, MainWindow& window, Ui& ui, Rect panel);

}  // namespace kzo::ui
