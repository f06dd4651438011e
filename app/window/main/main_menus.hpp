#pragma once
// The main window's menus as data: the menu bar's five titles and their slots, the entries of each menu
// with their enabling worked out afresh from the list, the selection, the queues and the settings, and the
// shortcut texts shown beside them. An entry's action is an index into the menu's command table.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/view/commands.hpp"
#include "app/core/view/list.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/door/window_model.hpp"
#include "app/window/main/list/row_menu.hpp"
#include "ui/core/context.hpp"
#include "ui/menu/menu_entry.hpp"

namespace kzo::window {

struct LayoutState;

// A menu whose entries carry indexes into `commands` (action 0 is `None`).
struct MainMenu {
    std::vector<menu::MenuEntry> entries;
    std::vector<app::Command> commands{app::Command::plain(app::CommandKind::None)};

    std::uint64_t add(app::Command command);
    menu::MenuEntry item(std::string_view label, app::Command command, bool enabled = true,
                         bool checked = false);
    menu::MenuEntry radio(std::string_view label, app::Command command, bool checked);
    // A disabled informational line.
    static menu::MenuEntry line(std::string_view label);
    const app::Command& command_of(std::uint64_t action) const;
};

struct MenuBarCaption {
    std::string_view caption;  // translated, with its "&" mark
    float x = 0, width = 0, text_x = 0;
};
inline constexpr std::size_t kMenuTitles = 5;
std::array<MenuBarCaption, kMenuTitles> menu_bar_captions(Context& ctx);
// Whether a translated menu-bar caption takes "p" as its access letter (Alt+P then opens that menu).
bool menu_bar_takes_p();

// The downloads of the selection in selection order; ids gone from the list are dropped.
std::vector<const model::Item*> selected_downloads(const WindowModel& door);

struct SelectionFacts {
    bool any_running = false, any_idle = false, can_start = false;
};
SelectionFacts selection_facts(const WindowModel& door);

menu::MenuHooks main_menu_hooks(const MainMenu& menu);

// One "Start {queue}" or "Stop {queue}" entry per queue.
std::vector<menu::MenuEntry> queue_entries(MainMenu& menu, const WindowModel& door, bool start);
menu::MenuEntry arrange_menu(MainMenu& menu, const std::optional<app::SortSpec>& sort);

// The list's row menu for a secondary click on the row of `download` (row_context_menu), its entries' packed
// commands held by the menu as the other main-window menus hold theirs.
MainMenu row_menu(const WindowModel& door, std::uint64_t download);

// Menu 0 Tasks, 1 File, 2 Downloads, 3 View, anything else Help.
MainMenu build_menus(const WindowModel& door, const LayoutState& layout, std::size_t index);

}  // namespace kzo::window
