#pragma once
// The program's own context and drop-down menu. The owner calls popup_menu once per pass with the same name
// and entries while the menu is open; each level (the menu and its open submenu) is drawn in a popup window
// of its own that never takes the focus, found by key. Keys reach the menu through the owner window.

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "ui/menu/menu_entry.hpp"

namespace kzo::ui::menu {

MenuOutcome popup_menu(Ui& owner, MenuMode mode, std::string_view name, Vec2 open_pos,
                       std::span<const MenuEntry> entries, const MenuHooks& hooks = {});

// Size of a level in points; an empty list is 68 x 6.
Vec2 measure_menu(Context& ctx, std::span<const MenuEntry> entries, const MenuHooks& hooks);
// The caption column: 60 when an Action or Radio entry has an icon, else 38.
float caption_column(std::span<const MenuEntry> entries, const MenuHooks& hooks);
// Where a level of that size goes on the monitor's work area (screen points); `rtl` opens leftwards.
Vec2 place_popup(std::optional<Rect> work_area, Vec2 at, Vec2 size, std::optional<Rect> anchor, bool rtl);
// The next non-separator entry from `current` by `step`, wrapping; none when all are separators.
std::optional<std::size_t> next_lit_entry(std::span<const MenuEntry> entries,
                                          std::optional<std::size_t> current, int step);
// The first enabled entry whose translated access letter is `letter` (lower case).
std::optional<std::size_t> find_access_entry(std::span<const MenuEntry> entries, std::string_view letter);
// The submenu safe triangle: from the anchor to the submenu's near edge.
bool in_submenu_triangle(Vec2 anchor, Vec2 pointer, Rect submenu);
// The accessible name of a menu-bar menu's popup ("menu-3" in mode Bar: "View").
std::optional<std::string> popup_menu_title(MenuMode mode, std::string_view name);

}  // namespace kzo::ui::menu
