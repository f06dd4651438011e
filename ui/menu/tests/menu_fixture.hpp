/*
 * Draws a sample menu through popup_menu in each pass while it is open and records how it ended,
 * so that tests can run passes, send input and then read the outcome. The helpers look up the
 * menu's state and windows by the same name the menu is drawn with.
 */
#pragma once
// A main window that keeps one popup menu open until it ends, and what the tests look at of it.

#include <optional>
#include <string>
#include <vector>

#include "ui/menu/popup_menu.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::ui::menu::menu_testing {

// The tests rely on this order and these ids: &Save, for one, is the fifth row and reports 40.
inline std::vector<MenuEntry> sample_entries() {
    return {
        MenuEntry::item("&Open", 10),
        MenuEntry::separator(),
        MenuEntry::submenu("&Recent", {MenuEntry::item("&Alpha", 20), MenuEntry::item("&Beta", 21)}),
        MenuEntry::item("&Disabled", 30, false),
        MenuEntry::item("&Save", 40),
        MenuEntry::item("&Sort", 50),
    };
}

struct MenuOwner {
    std::vector<MenuEntry> entries = sample_entries();
    MenuMode mode = MenuMode::Context;
    std::string name = "test";
    Vec2 at{100, 100};
    bool open = true;
    std::optional<MenuOutcome> ended;
    int closes = 0;

    void operator()(Ui& ui) {
        if (!open) return;
        const MenuOutcome out = popup_menu(ui, mode, name, at, entries);
        if (out.state == MenuOutcome::None) return;
        ended = out;
        // Neighbour is recorded but leaves the menu open; other outcomes close it.
        if (out.state != MenuOutcome::Neighbour) open = false;
    }
    MenuKeyboardState kb(Context& ctx) const {
        return ctx.memory().get_or<MenuKeyboardState>(popup_id(name).with("kb"));
    }
    // The open submenu's index is stored under the popup's own id; nothing stored means none is
    // open.
    std::optional<std::size_t> sub(Context& ctx) const {
        const auto* s = ctx.memory().get<std::size_t>(popup_id(name));
        return s ? std::optional<std::size_t>(*s) : std::nullopt;
    }
};

inline bool window_open(testing::Harness& h, ViewportId id) {
    for (const auto w : h.open_windows())
        if (w == id) return true;
    return false;
}

}  // namespace kzo::ui::menu::menu_testing
