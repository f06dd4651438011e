#include "app/window/main/layout_frame.hpp"

#include "app/window/base/window_namespace.hpp"
#include "ui/kit/access_keys.hpp"
#include "ui/menu/menu_entry.hpp"

namespace kzo::window {

std::string context_menu_name(std::uint64_t epoch) {
    return "popup-" + std::to_string(epoch);
}

void start_menu_keyboard(Context& ctx, std::string_view name) {
    show_keyboard_cues(ctx);
    ctx.memory().put(menu::popup_id(name).with("kb"), menu::MenuKeyboardState{});
}

void LayoutFrame::open_context_menu(ContextTarget target, Vec2 anchor) {
    ++state.context_menu_epoch;
    state.context_menu = ContextMenuState{std::move(target), anchor, state.context_menu_epoch};
    bool released = false;
    for (const auto& e : ui.input().events()) {
        if (const auto* b = std::get_if<Event::ButtonE>(&e.what)) released = released || !b->pressed;
    }
    if (!released) start_menu_keyboard(ui.ctx(), context_menu_name(state.context_menu_epoch));
}

// The list's rows area holding the focus is the list zone itself: its keys (Delete, the tree's) stay the
// window's. Any other widget keeps the keys it is given.
bool LayoutFrame::widget_has_focus() const {
    const auto focused = ui.ctx().focused();
    return focused.has_value() && *focused != Id::from("download-list");
}

}  // namespace kzo::window
