#pragma once
// The floating drop target: a small square window above the others with the program's icon, shown while
// the setting `drop_target` is on. Links, .torrent files and lists dropped on it are taken one by one; it
// moves by dragging and remembers where it was left; a double click shows the main window and a right
// click opens its menu.
//
// The frame calls show_drop_target once a frame.

#include <optional>

#include "app/window/base/window_namespace.hpp"
#include "app/window/door/window_model.hpp"
#include "app/window/main/drops/drops.hpp"
#include "ui/core/ui.hpp"

namespace kzo::window {

struct MainWindow;

struct DropTargetWindow {
    DropTargetSlot slot;
    Vec2 position;  // the window's last known outer position, screen points
    bool hover = false;
    // The pointer has rested on the window since (input clock, s); a press hides the tip until it leaves.
    std::optional<double> rest_since;
    bool tip_hidden = false;
};

inline constexpr std::string_view kDropTargetTitle = "Kivo Download Manager drop target";
ViewportId drop_target_window_id();
// The hover tip's own window: the 56-point window could not hold its text.
ViewportId drop_target_tip_id();

// `root` is the main window's region.
void show_drop_target(WindowModel& door, MainWindow& window, Ui& root);

}  // namespace kzo::window
