#pragma once
// One frame of the main window's layout as its parts see it: the door into the core, the layout's state, the
// panel's edges and the content top, and the few things every part may do (choose the frame's command,
// take the keys for a zone, open the one context menu).

#include <cstdint>
#include <optional>

#include "app/window/base/window_namespace.hpp"
#include "app/window/door/window_model.hpp"
#include "app/window/main/layout_state.hpp"
#include "app/window/main/list/list_gestures.hpp"
#include "ui/core/ui.hpp"

namespace kzo::window {

struct LayoutFrame {
    WindowModel& door;
    LayoutState& state;
    Ui& ui;
    float left = 0, right = 0, top = 0, bottom = 0;
    float content_top = 0;  // below the caption bar, when there is one
    ListGestures* list = nullptr;

    float width() const { return right - left; }
    bool menus_open() const { return state.open_menu.has_value() || state.context_menu.has_value(); }
    bool has_zone(FocusZone z) const { return state.zone == z; }
    void set_pending(app::Command command, std::optional<std::uint64_t> target = std::nullopt) {
        state.pending = PendingCommand{std::move(command), target};
    }
    void focus(FocusZone z) { state.zone = z; }
    // Replaces any open context menu; one opened from the keyboard starts under the keys.
    void open_context_menu(ContextTarget target, Vec2 anchor);
    // Whether a toolkit widget other than a zone's own (the rows area, a tree row, a toolbar button) holds
    // the keyboard focus in this window.
    bool widget_has_focus() const;
    // The same at the start of the frame, before the toolkit's focus chain took this frame's Tab.
    bool widget_had_focus() const;
    // Whether the widget holding the keyboard focus is a text box.
    bool text_box_has_focus() const;

  private:
    bool outside_zones(std::optional<Id> focused) const;
};

// A docked pane's frame, its caption with the title and the close cross; true when the cross was clicked.
bool pane_caption(LayoutFrame& f, Rect pane, std::string_view title, std::string_view id);

// "popup-{epoch}".
std::string context_menu_name(std::uint64_t epoch);
// A fresh keyboard state for the menu of that name, and the keyboard cues on.
void start_menu_keyboard(Context& ctx, std::string_view name);

}  // namespace kzo::window
