#pragma once
// The records every menu shares: its entries, mode, outcome, keyboard state, the owner's hooks, and the
// identity of a menu derived from its name. An open menu is nothing but values in the toolkit memory plus
// its owner's call of popup_menu in every pass.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/core/context.hpp"
#include "ui/core/text/text.hpp"
#include "ui/core/ui.hpp"

namespace kzo::ui::menu {

enum class EntryKind : std::uint8_t { Action, Radio, Submenu, Separator };

// Labels are English source texts with "&" marks, held for the run (literals, or intern_str). The action is
// the owner's value: a code, an option index or a command; menus whose entries carry none use 0.
struct MenuEntry {
    EntryKind kind = EntryKind::Separator;
    std::string_view label;
    std::uint64_t action = 0;
    bool enabled = true;
    bool checked = false;  // Action: checked; Radio: selected
    std::vector<MenuEntry> children;

    static MenuEntry item(std::string_view label, std::uint64_t action, bool enabled = true,
                          bool checked = false) {
        return {EntryKind::Action, label, action, enabled, checked, {}};
    }
    static MenuEntry radio(std::string_view label, std::uint64_t action, bool selected, bool enabled = true) {
        return {EntryKind::Radio, label, action, enabled, selected, {}};
    }
    static MenuEntry submenu(std::string_view label, std::vector<MenuEntry> children, bool enabled = true) {
        return {EntryKind::Submenu, label, 0, enabled, false, std::move(children)};
    }
    static MenuEntry separator() { return {}; }
};

// Bar: opened from the main window's menu bar; Context: a context or button menu; DropDown: the list of a
// control that keeps the keyboard (keys come straight from the owner's input, typed text stays there).
enum class MenuMode : std::uint8_t { Bar = 0, Context = 1, DropDown = 2 };

struct MenuOutcome {
    enum State : std::uint8_t { None = 0, Picked = 1, Closed = 2, Neighbour = 3 } state = None;
    int direction = 0;  // Neighbour: -1 left, +1 right
    std::uint64_t action = 0;
    friend bool operator==(const MenuOutcome&, const MenuOutcome&) = default;
};

inline constexpr std::size_t kLightFirst = std::numeric_limits<std::size_t>::max();

// "kb": the lit entries; a top_lit of kLightFirst asks for the first entry at the next keyboard step.
struct MenuKeyboardState {
    std::optional<std::size_t> top_lit, sub_lit;
    friend bool operator==(const MenuKeyboardState&, const MenuKeyboardState&) = default;
};

struct MenuInput {
    std::optional<Key> key;  // else a typed text
    std::string text;
};

// Paints a 16-point icon into the rectangle in the colour, inside the menu's own window.
using MenuIcon = std::function<void(Ui&, Painter&, Rect, Rgba8)>;

// What an owner tells about its entries by action; an empty hook answers none.
struct MenuHooks {
    std::function<std::optional<std::string>(std::uint64_t)> shortcut;
    std::function<std::optional<FontId>(std::uint64_t)> font;
    std::function<std::optional<MenuIcon>(std::uint64_t)> icon;
};

// What the menu bar leaves under "menu-opened-by-letter": the letter that opened a menu, and the main
// window's pass then, so that the same keystroke picks nothing in the menu.
struct OpenedByLetter {
    std::string letter;
    std::uint64_t frame = 0;
};

// "popup-sub" and every per-menu key hang off this id.
Id popup_id(std::string_view name);
// The popup window of one level.
ViewportId menu_window_id(std::string_view name, std::size_t depth);

}  // namespace kzo::ui::menu
