/*
 * Lays out the two message windows and turns the clicks and keys of one pass into an answer. Both
 * bodies work the same way: mirror the span, paint the wrapped message, record the extra height
 * its lines need, then place the buttons below it. They differ in the keys: the question uses the
 * shared Enter and Escape tests, the notice looks through the pass's events itself.
 */
#include "app/window/messages/download/message_windows.hpp"

#include <algorithm>
#include <cmath>
#include <variant>

#include "app/window/base/window_namespace.hpp"
#include "i18n/translate.hpp"
#include "ui/kit/controls/push_button.hpp"
#include "ui/kit/dialog_growth.hpp"
#include "ui/kit/dialog_row.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/kit/widget_ops.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {

namespace {

constexpr Vec2 kButton{73, 21};

// A press of the key in this pass of the current window, whatever modifiers are held.
bool pressed_any_modifiers(Context& ctx, Key key) {
    // Releases are skipped, so letting go of a key that was pressed before the window opened does
    // not dismiss it.
    return std::ranges::any_of(ctx.input().events(), [key](const Event& e) {
        const auto* k = std::get_if<Event::KeyE>(&e.what);
        return k != nullptr && k->pressed && k->key == key;
    });
}

Rect button_at(float x, float y) {
    return Rect::from_size({x, y}, kButton);
}

// The message wrapped at `right`, one line every 13 pt (scaled with the interface size).
// The message as painted, and once whole as the window's label for screen readers, which read no paint.
int message_lines(Ui& ui, std::string_view window_id, float x, float y, std::string_view text, float right) {
    const float line = scaled_text_size(kMessageLine);
    const auto lines = wrapped_text(ui, x, y, text, theme::theme_colour(theme::Role::Text), right, line);
    auto& node = ui.ctx().access().node(Id::of(window_id).with("message"));
    node.role = Role::Label;
    node.label = std::string(text);
    // At least one line tall, so an empty message still gets bounds with a height.
    node.bounds =
        mirror(Rect{{x, y}, {right, y + static_cast<float>(std::max<std::size_t>(lines, 1)) * line}});
    return static_cast<int>(lines);
}

}  // namespace

void grow_by_lines(Context& ctx, std::string_view window_id, int lines, int base_lines) {
    const float extra = static_cast<float>(std::max(lines - base_lines, 0)) * kMessageLine;
    // Without this test each pass would record the same height and ask for another pass, and the
    // window would never come to rest.
    if (extra == grown_height(ctx, window_id).value_or(0)) return;
    grow_window(ctx, window_id, extra);
}

YesNoAnswer yes_no_dialog(Ui& ui, const YesNoView& view, Rect content) {
    Context& ctx = ui.ctx();
    const Vec2 o = content.min;
    MirrorScope span(o.x, content.max.x);
    const int lines = message_lines(ui, view.window_id, o.x + 16, o.y + 20, view.message, o.x + 524);
    // Four lines end at 20 + 4 x 13 = 72, just above the buttons at 77; six lines record 26.
    grow_by_lines(ctx, view.window_id, lines, 4);
    // Uses the height the opener has already added to the window, not the one just recorded, so
    // buttons and window move in the same pass.
    const float y = o.y + 77 + view.grown;
    const bool yes =
        push_button(ui, button_at(o.x + 176, y), i18n::translate("Yes"), ButtonKind::Normal, false).clicked();
    const bool no =
        push_button(ui, button_at(o.x + 268, y), i18n::translate("No"), ButtonKind::Default, true).clicked();
    // Tested before the keys: a click on Yes wins over an Enter in the same pass.
    if (yes) return YesNoAnswer::Yes;
    // No is the default button: Enter answers it as Escape does.
    if (no || escape_pressed(ctx) || enter_pressed(ctx)) return YesNoAnswer::No;
    return YesNoAnswer::StillOpen;
}

OkAnswer ok_dialog(Ui& ui, const OkView& view, Rect content) {
    Context& ctx = ui.ctx();
    const Vec2 o = content.min;
    MirrorScope span(o.x, o.x + view.width);
    const bool key = pressed_any_modifiers(ctx, Key::Enter) || pressed_any_modifiers(ctx, Key::Escape);
    const int lines =
        message_lines(ui, view.window_id, o.x + 16, o.y + 24, view.message, o.x + view.width - 16);
    grow_by_lines(ctx, view.window_id, lines, 1);
    // Centred: at a width of 260 the button starts at (260 - 73) / 2 = 93.5.
    const Rect ok = button_at(o.x + (view.width - kButton.x) / 2, o.y + 47 + view.grown);
    const bool clicked = push_button(ui, ok, i18n::translate("OK"), ButtonKind::Default, true).clicked();
    return key || clicked ? OkAnswer::Dismissed : OkAnswer::StillOpen;
}

}  // namespace kzo::window
