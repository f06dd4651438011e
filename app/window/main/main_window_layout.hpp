#pragma once
// The whole content of the main window, drawn anew each frame inside the central panel.

#include "app/window/base/window_namespace.hpp"
#include "app/window/door/window_model.hpp"
#include "app/window/main/main_window.hpp"
#include "ui/core/geometry.hpp"
#include "ui/core/ui.hpp"

namespace kzo::window {

void main_window_layout(WindowModel& door, MainWindow& window, Ui& ui, Rect panel);

// The layout's per-frame steps that the frame runs before the layout: the file dialogs' results, the
// finished list imports, and what was dropped on the main window.
void main_window_frame_steps(WindowModel& door, MainWindow& window, Ui& ui);

// "Copy magnet link" on the one download it is about (the row menu's, else the only selected one): its
// magnet link on the clipboard; nothing for a download that is no torrent.
void run_clipboard_command(WindowModel& door, Ui& ui, const app::Command& command,
                           std::optional<std::uint64_t> target);

}  // namespace kzo::window
