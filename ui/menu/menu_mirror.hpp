#pragma once
// The open menu repeated in the owner window's accessibility tree, since its popup windows never take the
// focus: a menu node per level, a node per entry where the popup rows really are, and the lit entry named
// under "menu-lit-item" for the owner's frame code to make the active descendant.

#include <optional>
#include <span>
#include <string_view>

#include "ui/menu/menu_entry.hpp"

namespace kzo::ui::menu {

struct MirrorArgs {
    std::string_view name;
    std::span<const MenuEntry> entries;
    Rect top_rect;  // screen points
    Vec2 origin;    // the owner window's inner area on the screen
    MenuKeyboardState kb;
    std::optional<std::size_t> open_sub;
    std::optional<Rect> sub_rect;  // screen points
    const MenuHooks* hooks = nullptr;
};

void publish_menu_mirror(Context& ctx, const MirrorArgs& a);

}  // namespace kzo::ui::menu
