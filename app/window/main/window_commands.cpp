#include "app/window/main/window_commands.hpp"

#include "app/core/view/commands.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/main/desktop_commands.hpp"
#include "app/window/main/list/list_commands.hpp"
#include "app/window/main/looks/look_follow.hpp"
#include "platform/runtime/log.hpp"
#include "ui/kit/ui_text.hpp"

namespace kzo::window {

namespace {

using K = app::CommandKind;

// The look's kinds: kept in the settings (merged and saved by the door), and what draws follows at once.
bool run_look_command(WindowModel& door, const app::Command& command) {
    switch (command.kind) {
        case K::Theme:
            if (const auto* name = std::get_if<std::string>(&command.payload)) {
                door.change_settings([&](model::Settings& s) { s.theme = *name; });
                apply_theme_choice(*name, door.repaint());
            }
            return true;
        case K::SmoothText:
            if (const auto* on = std::get_if<bool>(&command.payload))
                door.change_settings([&](model::Settings& s) { s.smooth_text = *on; });
            return true;
        case K::InterfaceTextSize:
            if (const auto* percent = std::get_if<std::uint16_t>(&command.payload)) {
                set_text_size_percent(*percent);
                door.change_settings(
                    [&](model::Settings& s) { s.interface_text_size = text_size_percent(); });
            }
            return true;
        case K::InterfaceFontSystem:
            door.change_settings([](model::Settings& s) { s.interface_font.reset(); });
            return true;
        default:
            return false;
    }
}

// The layout's kinds: the tree, the list's view state and its menus.
bool run_layout_command(WindowModel& door, LayoutState& s, const app::Command& command) {
    switch (command.kind) {
        case K::ToggleCategories:
            s.show_categories = !s.show_categories;
            if (!s.show_categories && s.zone == FocusZone::Tree) s.zone = FocusZone::List;
            return true;
        case K::ShowAll:
            s.view = model::ViewFilter{};
            return true;
        case K::Export:
        case K::Import:
        case K::AddThemeFile:
        case K::InterfaceFont:
        case K::InterfaceSize:
            return true;  // asked of the window by the layout, which has it
        default:
            return run_look_command(door, command);
    }
}

}  // namespace

void run_window_command(WindowModel& door, MainWindow& window, const app::Command& command,
                        std::optional<std::uint64_t> target) {
    // The core writes this line for the kinds it runs; the ones the window runs itself write it here.
    const bool core_runs = command.kind != K::Find && app::handled_here(command.kind);
    if (!core_runs) log::info("kzo_app::app", "command " + app::describe(command));
    // Find file's window lives here: the core would only ask for a window by name.
    if (command.kind == K::Find) {
        open_find_window(window.frame.windows.find, window.list.last_search);
        return;
    }
    if (core_runs) {
        door.run(command, target);
        // The dark look follows the settings in the next pass, which must come without waiting for input.
        if (command.kind == K::ToggleDarkMode || command.kind == K::ToggleAlwaysDark) door.repaint()();
        return;
    }
    switch (command.kind) {
        // The download list: columns, sort, filters and Find next.
        case app::CommandKind::Arrange:
        case app::CommandKind::ToggleColumn:
        case app::CommandKind::ResetColumns:
        case app::CommandKind::ClearFilters:
        case app::CommandKind::FindNext:
            run_list_command(door, window.list, command);
            return;
        // The window's start and frame.
        case app::CommandKind::ShowMain:
            window.frame.show_wanted = true;
            return;
        // Put on the clipboard by the layout, which has it.
        case app::CommandKind::TorrentCopyMagnet:
            return;
        default:
            break;
    }
    // The desktop's part: files, folders, pages, the next start's renderer, the language.
    if (run_desktop_command(door, command, target)) return;
    // The layout's part.
    if (run_layout_command(door, window.layout, command)) return;
    // The window-side kinds join here with their windows.
    log::info("kzo_ui::main", "command left to a window: " + app::describe(command));
}

}  // namespace kzo::window
