#include "app/window/main/layout_frame.hpp"

#include "app/window/base/window_namespace.hpp"
#include "app/window/main/toolbar.hpp"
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

// A zone's own widget holding the focus is that zone itself: the list's rows area, or a tree row or a
// toolbar button a click gave the focus to. Their keys (Delete, the arrows, Tab) stay the window's; any
// other widget keeps them.
bool LayoutFrame::outside_zones(std::optional<Id> focused) const {
    if (!focused || *focused == Id::from("download-list")) return false;
    for (std::size_t i = 0; i < state.tree_row_widgets; ++i) {
        if (*focused == Id::of("tree-row", i)) return false;
    }
    for (std::size_t i = 0; i < kToolbarItems; ++i) {
        if (*focused == Id::of("tb", i)) return false;
    }
    return true;
}

bool LayoutFrame::widget_has_focus() const {
    return outside_zones(ui.ctx().focused());
}

bool LayoutFrame::widget_had_focus() const {
    return outside_zones(ui.ctx().focused_last_pass());
}

bool LayoutFrame::text_box_has_focus() const {
    const auto focused = ui.ctx().focused();
    return focused.has_value() && ui.ctx().memory().get<TextEditState>(focused->with("text-edit")) != nullptr;
}

}  // namespace kzo::window
