/*
 * Draws radio buttons and moves the choice within a group by arrow keys. Both button functions lay
 * out the mark and caption first, pass the result to radio_mark for focus, accessibility and the
 * circle, and then paint the caption. The chosen state belongs to the caller, so a click or an
 * arrow key only reports the new member and asks for the current pass to be discarded, as it was
 * drawn with the old choice.
 */
#include "ui/kit/controls/radio_button.hpp"

#include "i18n/translate.hpp"
#include "ui/kit/access_keys.hpp"
#include "ui/kit/controls/check_box.hpp"
#include "ui/kit/controls/push_button.hpp"
#include "ui/kit/controls/wrapped_mark.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/kit/widget_ops.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::ui {

namespace {

using TR = theme::Role;

Rgba8 colour(TR r) {
    return theme::theme_colour(r);
}

void paint_flat_circle(Painter& p, Vec2 c, bool chosen, WidgetState state, CheckStyle style) {
    // A chosen mark is a filled disc with a dot that grows to 3.1 when hot and shrinks to 2.1 when
    // pressed; it returns before the border is drawn.
    if (chosen) {
        p.circle(c, 6.5f, check_on_colour(state));
        const float dot = state == WidgetState::Hot ? 3.1f : state == WidgetState::Pressed ? 2.1f : 2.6f;
        p.circle(c, dot, colour(TR::CheckMark));
        return;
    }
    const CheckColours cc = check_colours(state);
    if (cc.has_fill) p.circle(c, 6, cc.fill);
    const bool adwaita = style == CheckStyle::Adwaita;
    p.circle(c, adwaita ? 5.5f : 6, kTransparent, Stroke{adwaita ? 2.0f : 1.0f, cc.border});
    // An unchosen button shows a small dot in the border colour while it is pressed.
    if (state == WidgetState::Pressed) p.circle(c, 2.1f, cc.border);
}

void paint_radio(Painter& p, Rect box, bool chosen, WidgetState state) {
    // A true result means the mark is already painted, and nothing may be drawn over it.
    if (paint_styled_check(p, box, chosen, state, true)) return;
    const Vec2 c = box.centre();
    const CheckStyle style = current_check_style();
    if (style != CheckStyle::Breeze) {
        paint_flat_circle(p, c, chosen, state, style);
        return;
    }
    const CheckColours cc = breeze_check_colours(state, chosen);
    if (cc.has_fill) p.circle(c, 6, cc.fill);
    p.circle(c, 6, kTransparent, Stroke{1, cc.border});
    if (chosen) {
        p.circle(c, 2.5f, colour(state == WidgetState::Disabled ? TR::CheckOnDisabled : TR::CheckMark));
    }
}

void discard_once(Context& ctx, std::string_view reason) {
    // A discard already asked for in this pass is left alone, so the first reason stands.
    if (!ctx.discard_requested()) ctx.request_discard(reason);
}

// The focus ring, the choosing, the accessibility node and the circle of a laid-out radio button.
void radio_mark(Ui& ui, const MarkWidget& mark, bool chosen, bool enabled) {
    Context& ctx = ui.ctx();
    Painter p = ui.painter();
    const Response& r = mark.response;
    const bool activated = enabled && r.clicked();
    if (activated && !r.has_focus) ctx.request_focus(mark.id);
    // Clicking the member already chosen changes nothing, so no discard is asked for.
    if (activated && !chosen) discard_once(ctx, "radio button chosen");
    focus_ring_if_focused(ui, r, mark.hit.shrunk(-1));
    // A click is announced as chosen at once, although the circle below still follows the caller's
    // old value.
    describe_widget(ctx, r, ui::Role::RadioButton, mark.translated, enabled, chosen || activated);
    paint_radio(p, mark.box, chosen, box_state(enabled, r));
}

}  // namespace

Response radio_button(Ui& ui, float x, float y, bool chosen, std::string_view caption, bool enabled,
                      std::optional<float> right_limit) {
    MarkWidget mark = mark_widget(ui, x, y, "radio-light", caption, enabled, right_limit);
    radio_mark(ui, mark, chosen, enabled);
    paint_mark_caption(ui, x, y, mark, enabled);
    return mark.response;
}

WrappedRadio wrapping_radio_button(Ui& ui, float x, float y, bool chosen, std::string_view caption,
                                   bool enabled, std::optional<float> right_limit) {
    const WrappedMark wrapped = wrapped_mark_widget(ui, x, y, "radio-light", caption, enabled, right_limit);
    radio_mark(ui, wrapped.mark, chosen, enabled);
    paint_wrapped_caption(ui, x, y, wrapped, enabled);
    return {wrapped.mark.response, wrapped.lines};
}

std::optional<std::size_t> radio_group_keys(Ui& ui, std::span<const Response> responses) {
    std::optional<std::size_t> focused;
    for (std::size_t i = 0; i < responses.size() && !focused; ++i) {
        if (responses[i].has_focus) focused = i;
    }
    // Without a focused member no key is consumed, so the arrows stay available to other widgets.
    if (!focused) return std::nullopt;
    FrameInput& in = ui.input();
    int step = 0;
    // Forward is tried first: with Down and Up in one frame, Down wins and Up stays in the input.
    if (in.consume_key({}, Key::Down) > 0 || in.consume_key({}, Key::Right) > 0) {
        step = 1;
    } else if (in.consume_key({}, Key::Up) > 0 || in.consume_key({}, Key::Left) > 0) {
        step = -1;
    } else {
        return std::nullopt;
    }
    const std::size_t n = responses.size();
    for (std::size_t k = 1; k < n; ++k) {
        // Adding n keeps the unsigned sum from going below zero and wraps at both ends: of 4
        // members, going back from 0 gives (0 + 4 + 3) % 4 = 3. k stays below n, so the focused
        // member is never its own target.
        const std::size_t at = (*focused + n + (step > 0 ? k : n - k)) % n;
        // Members that do not sense clicks are passed over. If no other member does, the key is
        // used up and nothing is chosen.
        if (!responses[at].sense.click) continue;
        ui.ctx().request_focus(responses[at].id);
        discard_once(ui.ctx(), "radio group arrow");
        return at;
    }
    return std::nullopt;
}

}  // namespace kzo::ui
