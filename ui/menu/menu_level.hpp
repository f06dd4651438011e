#pragma once
// One level of an open menu: its popup window asked for by key, and the window's per-pass body (rows,
// pointer, choice written back, submenu on hover, keys and focus handed to the owner).

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "ui/menu/menu_entry.hpp"

namespace kzo::ui::menu {

inline constexpr std::string_view kMenuTitle = "kivodownloadmanager menu ";

struct LevelArgs {
    MenuMode mode = MenuMode::Context;
    std::string_view name;
    Id state;  // popup_id(name)
    ViewportId owner;
    Vec2 size;
    std::span<const MenuEntry> entries;
    std::size_t depth = 0;
    Vec2 window_pos;  // screen points
    std::optional<std::size_t> lit;
    std::optional<std::size_t> open_sub;  // depth 0
    const MenuHooks* hooks = nullptr;
    float text_column = 38;
    std::optional<std::uint64_t>* picked = nullptr;
    std::optional<std::pair<std::size_t, float>> sub_request;  // row, row top from the level's top
};

// Shows the level and, below it, the submenu it asks for; `at` in screen points.
void show_menu_level(Context& ctx, LevelArgs args, Vec2 at, std::optional<Rect> anchor);
// The body of one level's popup window for one pass.
void popup_window_frame(Ui& ui, LevelArgs& args);
// Records that a menu was drawn; modes other than DropDown also route the owner's keys to the menu.
void note_drawn(Context& ctx, MenuMode mode, ViewportId owner);

}  // namespace kzo::ui::menu
