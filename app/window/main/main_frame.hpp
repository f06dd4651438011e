#pragma once
// The main window's frame, once per frame after the request intake: heartbeat, the window requests the core
// made (show, exit, the rest kept for their windows), zoom and placement kept in the settings, Ctrl+Q from
// the other windows, the close box (to the tray or the end), the window's content inside its central panel,
// the secondary windows, the open-window register and the first-frame report.

#include <cstdint>
#include <string_view>

#include "app/window/base/window_namespace.hpp"
#include "app/window/door/window_model.hpp"
#include "app/window/main/main_window.hpp"
#include "ui/core/ui.hpp"

namespace kzo::window {

inline constexpr std::string_view kMainTitle = "Kivo Download Manager 1.0.1";

void main_frame(WindowModel& door, MainWindow& window, Ui& root);

// Tells the freeze watch, at the start of a frame, whether the program is out of sight: the main window is
// its only window and it is hidden to the tray or minimized. A stall then may be the system's paging.
void publish_out_of_sight(const MainWindow& window, const Context& ctx);

// The interface size step of a zoom factor: the decimal percent rounded (halves away from zero), then the
// nearest of 100, 110, 115, 120, 125, 150, 175, 200 (a tie keeps the smaller).
std::uint16_t interface_percent(float zoom);

}  // namespace kzo::window
