#pragma once
// The menus the list gives the main window: the row menu of a secondary click, the Arrange files submenu,
// the Start and Stop entries of the queues, and the shortcut texts shown beside commands. Each entry's
// action is its command (menu_commands.hpp).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/core/view/commands.hpp"
#include "app/core/view/list.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/door/window_model.hpp"
#include "ui/menu/menu_entry.hpp"

namespace kzo::window {

// `on_row`: the click was on a row, whose download is `clicked_id`. Built afresh each time.
std::vector<menu::MenuEntry> row_context_menu(const WindowModel& door, bool on_row, std::uint64_t clicked_id);

// "Arrange files": its twelve entries, the one of the current sort checked.
menu::MenuEntry arrange_menu(const std::optional<app::SortSpec>& sort);

// "Start {queue}" (start) or "Stop {queue}" for the queues first .. end - 1.
std::vector<menu::MenuEntry> queue_menu_entries(const WindowModel& door, bool start, std::size_t first,
                                                std::size_t end);

// The shortcut a menu shows at the right of the command's entry.
std::optional<std::string> shortcut_label(const app::Command& command);
// Whether Alt+P opens no menu of the menu bar in the interface language.
bool alt_p_free();

}  // namespace kzo::window
