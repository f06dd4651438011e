#pragma once
// Windows opened by name, as a request's `show` asks ("options", "about", "properties" ...): the main window
// comes back first, then the name's command runs (on the first download where the name is about one). A
// text is the name, optionally ":" and an argument; unknown names and names that need a download while the
// list is empty do nothing more.

#include <optional>
#include <string_view>

#include "app/core/app_core.hpp"
#include "app/core/commands/command.hpp"
#include "app/ui/main/main_window.hpp"

namespace kzo::ui {

struct NamedCommand {
    app::Command command;
    bool on_first_download = false;
};
// The command a name stands for, or none.
std::optional<NamedCommand> command_for_window_name(std::string_view text);

// Runs it through the window's command router; `target` is the list's first download.
void open_window_by_name(app::AppCore& app, MainWindow& window, std::string_view text);

}  // namespace kzo::ui
