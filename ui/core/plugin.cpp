/*
 * Sends each event to exactly one of two lists in one pass: a plain key press goes to the menu
 * list, its release to the window list.
 */
#include "ui/core/plugin.hpp"

#include <variant>

namespace kzo::ui {

namespace {

bool for_menu(const Event& e) {
    if (std::holds_alternative<Event::Text>(e.what)) return true;
    const auto* k = std::get_if<Event::KeyE>(&e.what);
    return k != nullptr && k->pressed && !k->mods.ctrl && !k->mods.command();
}

}  // namespace

MenuKeySplit split_menu_key_events(std::vector<Event> events) {
    MenuKeySplit out;
    for (auto& e : events) (for_menu(e) ? out.menu : out.window).push_back(std::move(e));
    return out;
}

}  // namespace kzo::ui
