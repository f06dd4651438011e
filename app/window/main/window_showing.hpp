#pragma once
// Showing the main window and ending the program: what the frame, the tray and the named windows' commands
// ask of the main window itself, beneath all of them.

#include "app/window/base/window_namespace.hpp"
#include "app/window/door/window_model.hpp"
#include "app/window/main/main_window.hpp"
#include "ui/core/ui.hpp"

namespace kzo::window {

// Shows the main window (visible, not minimised, brought forward) and forgets a hide to the tray.
void show_main_window(WindowModel& door, MainWindow& window, Ui& root);
// Ends the program: the loop sees the exit request and the shutdown saves the list.
void quit_program(WindowModel& door, MainWindow& window);

inline WindowCommand window_command(WindowCommand::Kind kind, bool flag = false) {
    WindowCommand c;
    c.kind = kind;
    c.flag = flag;
    return c;
}

}  // namespace kzo::window
