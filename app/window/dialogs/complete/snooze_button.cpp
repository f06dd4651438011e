/*
 * Draws the tick box and, after its measured label, a menu button whose open flag lives in the
 * context's memory between frames. A click toggles the flag and a key can set it; while it is set
 * the popup menu runs in each frame, and its outcome clears it. A pick comes back as the item's
 * index in the frame it happens, and the caller has to store it, as nothing here remembers it.
 */
#include "app/window/dialogs/complete/snooze_button.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/download/dialog_shell.hpp"
#include "i18n/translate.hpp"
#include "ui/core/access.hpp"
#include "ui/kit/access_keys.hpp"
#include "ui/kit/controls/check_box.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/kit/widget_ops.hpp"
#include "ui/menu/menu_entry.hpp"
#include "ui/menu/popup_menu.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {

namespace {

constexpr std::string_view kMenu = "complete-snooze";
// The menu's name: its popup windows and keyboard state are keyed by it.
constexpr std::string_view kMenuName = "menu-button-complete-snooze";
// Used both to draw the check box and to measure its label, so the button starts after the text in
// any language.
constexpr std::string_view kDontShow = "Don't show this dialog again";
// The order is part of the result: an item's index is the value returned, so "For 8 hours" gives
// 2. Moving an entry changes what a pick means to the caller.
constexpr std::array<std::string_view, 4> kLengths{"For 30 minutes", "For 1 hour", "For 8 hours",
                                                   "Until KZO restarts"};

// Pressed comes before Open, and Open before Hot. If the pointer is dragged off while held down,
// the face falls back to one of the later states.
WidgetState face_state(const Response& r, bool open) {
    if (r.contains_pointer && r.down_on) return WidgetState::Pressed;
    if (open) return WidgetState::Open;
    return r.hovered ? WidgetState::Hot : WidgetState::Normal;
}

// Translated captions with every "&" doubled: no access letter is made from them; kept for the run, as the
// menu holds views of them.
const std::vector<std::string>& menu_captions() {
    // Process-wide: the menu keeps views of these, so they live for the run.
    static std::vector<std::string> interned;
    static std::string language;
    // The translated first caption stands in for the language: once it differs from the kept one,
    // all four captions are built again.
    const std::string now(i18n::translate(kLengths[0]));
    if (interned.empty() || language != now) {
        interned.clear();
        for (std::string_view length : kLengths) {
            std::string caption;
            for (char c : i18n::translate(length))
                caption += c == '&' ? std::string("&&") : std::string(1, c);
            interned.push_back(std::move(caption));
        }
        language = now;
    }
    return interned;
}

void paint_button(Ui& ui, Rect shown, WidgetState state, std::string_view caption, float width) {
    Painter p = ui.painter();
    paint_dropdown_face(p, shown, state);
    Context& ctx = ui.ctx();
    // The 27 is 8 before the text, 5 between text and arrow, and 14 from the arrow to the edge. A
    // longer caption is shortened to fit.
    const std::string fitted = fit_text(ctx, ui_font(), caption, width - 27);
    const float x = mirror_axis() ? shown.max.x - 8 : shown.min.x + 8;
    (void)paint_fitted_caption(ctx, p, fitted, x, shown.min.y + 14, theme::theme_colour(theme::Role::Text));
    paint_dropdown_arrow(p, mirror_axis() ? shown.min.x + 6 : shown.max.x - 14, shown.min.y + 8, true);
}

}  // namespace

std::uint8_t snooze_button(Ui& ui, float left, float top, float row_y, bool& dont_show_again, float right) {
    Context& ctx = ui.ctx();
    const float y = top + row_y;
    (void)check_box(ui, left + 24, y, dont_show_again, kDontShow);
    const std::string_view caption = i18n::translate("Snooze");
    // A caption 70 wide gives a button of 100; one of 40 would give 70 and is raised to 80. Above
    // 160 the caption is cut instead.
    const float w = std::clamp(std::round(text_width(ctx, ui_font(), caption) + 8 + 22), 80.0f, 160.0f);
    float x = left + label_width(ctx, 24, kDontShow) + 12;
    // A long translated label pushes the button right only as far as its end still meets the right
    // limit. The position is settled left to right first and mirrored afterwards.
    if (const float limit = right - w; !std::isnan(limit)) x = std::min(x, limit);
    const Rect shown = mirror(Rect{{x, y - 4}, {x + w, y + 17}});
    const Id id = Id::of("menu-button", kMenu);
    // A reference into the kept state, so the assignments below are what the next frame sees.
    bool& open = ctx.memory().get_or<bool>(id, false);
    // Enter stays with the window (its default button) while the menu is closed.
    Response r = interact_ignoring_enter(ui, shown, id, Sense::button());
    // Without this, the click that dismissed the menu by landing on the button could toggle it
    // open again.
    r = suppress_dismissing_click(r, ui);
    focus_on_press(ctx, r);
    AccessNode& node = ctx.access().node(id);
    node.id = id;
    node.role = Role::Button;
    node.label = std::string(caption);
    node.has_popup = true;
    node.bounds = shown;
    // The keys are consumed only when the button has the focus and the menu is closed; otherwise
    // they are left for others.
    if (r.has_focus && !open &&
        (ui.input().consume_key({.alt = true}, Key::Down) > 0 || ui.input().consume_key({}, Key::F4) > 0)) {
        open = true;
        mark_opened_by_keyboard(ui, kMenuName, 0);
    } else if (r.clicked_by[0]) {
        open = !open;
    }
    // Painted after the toggle, so the face shows the new state in the same frame.
    paint_button(ui, shown, face_state(r, open), caption, w);
    Painter p = ui.painter();
    if (r.has_focus) paint_focus_ring(ctx, p, shown.shrunk(3), 0);
    if (!open) return kNoSnooze;
    const std::vector<std::string>& captions = menu_captions();
    std::vector<menu::MenuEntry> entries;
    for (std::size_t i = 0; i < captions.size(); ++i)
        entries.push_back(menu::MenuEntry::item(captions[i], i));
    const menu::MenuOutcome out =
        menu::popup_menu(ui, menu::MenuMode::Context, kMenuName,
                         {mirror_axis() ? shown.max.x : shown.min.x, shown.max.y}, entries);
    // The Enter that picked and the Escape that closed are the menu's, not the window's Open and Close.
    (void)consume_key_press(ctx, Key::Enter, ui.viewport());
    const bool ended = out.state == menu::MenuOutcome::Picked || out.state == menu::MenuOutcome::Closed;
    // Called in each frame the menu runs: the window's keys are held while it is up and released
    // in the frame it ends.
    hold_dialog_keys_for_list(ctx, !ended);
    if (out.state == menu::MenuOutcome::Closed) {
        open = false;
        // A menu closed without a pick hands the focus back to its button, so the keyboard user
        // stays in place.
        ctx.request_focus(id);
    }
    if (out.state != menu::MenuOutcome::Picked) return kNoSnooze;
    open = false;
    return static_cast<std::uint8_t>(out.action);
}

}  // namespace kzo::window
