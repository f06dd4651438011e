#pragma once
// The main window's life beside the notification area, once a frame: the tray icon made on the first frame
// (its menu and tooltip kept in line with the list), the icon's clicks and menu choices, the close box and
// the minimize button hiding the window there while an icon shows, a hidden start, and the show/hide hotkey.
// The rules are the tray frame's (app/window/main/tray_frame); this file carries them out on the window.

#include <memory>
#include <optional>
#include <vector>

#include "app/core/view/commands.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/door/window_model.hpp"
#include "app/window/main/tray/tray_frame.hpp"
#include "app/window/main/tray/tray_host.hpp"
#include "app/window/main/tray/tray_panel.hpp"
#include "ui/platform/x11_hotkey.hpp"

namespace kzo::ui {
class Ui;
}  // namespace kzo::ui

namespace kzo::window {

struct MainWindow;

struct MainTray {
    // The program itself (not a test's frames): the tray icon and the hotkey are made.
    bool on_desktop = false;
    std::unique_ptr<TrayHost> host;  // none: no tray this run (or not tried yet)
    bool tried = false;
    TrayFrameState state;
    bool was_minimized = false;
    bool close_seen = false;
    std::unique_ptr<x11::HotkeyState> hotkey;
    bool told_refused = false;
    // The tray panel while it is open, and when it last closed itself.
    std::optional<TrayPanelState> panel;
    std::optional<TrayClock::time_point> panel_closed_at;
};

// The tray's part of a frame: its icon, clicks and menu, the close box and the show/hide shortcut.
void main_tray_frame(WindowModel& door, MainWindow& window, Ui& root);

// A menu choice: a download's entry opens it as a double click on its row does (its progress window, or
// its file once finished); the rest are the window's commands.
void run_tray_menu_command(WindowModel& door, MainWindow& window, Ui& root, const app::TrayCommand& command);

// Whether a notification area shows the icon now, so a window may hide to it: the item's word while the
// tray runs (none took it, or the one that did went away: no); without a tray, the frame's own mark.
bool tray_icon_there(const MainWindow& window);

}  // namespace kzo::window
