#include "app/ui/main/window_commands.hpp"

#include "app/core/commands/dispatcher.hpp"
#include "platform/log.hpp"

namespace kzo::ui {

void run_window_command(app::AppCore& app, MainWindow&, const app::Command& command,
                        std::optional<std::uint64_t> target) {
    if (app::handled_here(command.kind)) {
        app::run_command(app.command_context(), command, target);
        return;
    }
    // The window-side kinds join here with their windows.
    log::info("kzo_ui::main", "command left to a window: " + app::describe(command));
}

}  // namespace kzo::ui
