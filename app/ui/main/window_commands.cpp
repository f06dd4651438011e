#include "app/ui/main/window_commands.hpp"

#include "app/core/commands/dispatcher.hpp"
#include "app/ui/main/list/list_commands.hpp"
#include "platform/log.hpp"

namespace kzo::ui {

void run_window_command(app::AppCore& app, MainWindow& window, const app::Command& command,
                        std::optional<std::uint64_t> target) {
    if (app::handled_here(command.kind)) {
        app::run_command(app.command_context(), command, target);
        return;
    }
    switch (command.kind) {
        // The download list: columns, sort, filters and Find next.
        case app::CommandKind::Arrange:
        case app::CommandKind::ToggleColumn:
        case app::CommandKind::ResetColumns:
        case app::CommandKind::ClearFilters:
        case app::CommandKind::FindNext:
            run_list_command(app, window.list, command);
            return;
        // The window's start and frame.
        case app::CommandKind::ShowMain:
            window.frame.show_wanted = true;
            return;
        default:
            break;
    }
    // The window-side kinds join here with their windows.
    log::info("kzo_ui::main", "command left to a window: " + app::describe(command));
}

}  // namespace kzo::ui
