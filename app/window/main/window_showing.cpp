/*
 * Brings the main window back by clearing its hidden state and queuing window commands on the
 * root, and ends the program by marking the frame as quitting before the door is asked to quit.
 */
#include "app/window/main/window_showing.hpp"

#include "platform/diagnostics/freeze_watch.hpp"
#include "platform/runtime/log.hpp"
#include "ui/core/context.hpp"

namespace kzo::window {

void show_main_window(WindowModel& door, MainWindow& window, Ui& root) {
    Context& ctx = root.ctx();
    window.frame.hidden = false;
    platform::window_heartbeat().all_hidden.store(false);
    door.window_shown();
    ctx.command(Context::root(), window_command(WindowCommand::Visible, true));
    ctx.command(Context::root(), window_command(WindowCommand::Restore));
    window.frame.raise_wanted = true;
    ctx.request_repaint();
}

void quit_program(WindowModel& door, MainWindow& window) {
    // Asked again while already quitting, only this log line is skipped.
    if (!window.frame.quitting) log::info("kzo_app::app", "quitting");
    window.frame.quitting = true;
    door.quit();
}

}  // namespace kzo::window
