/*
 * Lays out, operates and paints a small box with a caption after it, on one line or two. A layout
 * step (mark_widget or wrapped_mark_widget) measures the translated caption, mirrors the
 * rectangles and runs the interaction; check_box_mark then flips the caller's value and paints the
 * box, and the caption is painted last from the same laid-out mark. Positions stay in
 * left-to-right coordinates until the rectangles and the text are mirrored. Box painting splits
 * into three glossy painters and a flat one, chosen by the theme's check style at the time of
 * painting.
 */
#include "ui/kit/controls/check_box.hpp"
#include "ui/kit/controls/wrapped_mark.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>
#include <vector>

#include "i18n/translate.hpp"
#include "ui/kit/access_keys.hpp"
#include "ui/kit/controls/push_button.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/line_layout.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/snapped.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/kit/widget_ops.hpp"
#include "ui/theme/colour_maths.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::ui {

namespace {

using TR = theme::Role;

Rgba8 colour(TR r) {
    return theme::theme_colour(r);
}

float border_width() {
    return theme::theme_size(theme::Size::Border);
}

// A radius of 6.5 becomes 7, as std::round takes halves away from zero. NaN is tested first
// because clamping would not remove it.
Radii radii_of(float r) {
    const float v = std::isnan(r) ? 0 : std::clamp(std::round(r), 0.0f, 255.0f);
    return Radii::all(static_cast<std::uint8_t>(v));
}

float check_radius() {
    return theme::theme_size(theme::Size::RadiusCheck);
}

void mark(Painter& p, Rect box, std::array<Vec2, 3> pts, float width, Rgba8 c) {
    for (auto& pt : pts) pt = box.min + pt;
    p.polyline(pts, Stroke{width, c});
}

void outline(Painter& p, Rect box, float r, float width, Rgba8 c) {
    p.rect_stroke(box, radii_of(r), Stroke{width, c}, StrokeKind::Inside);
}

void paint_flat_check(Painter& p, Rect box, bool checked, WidgetState state, CheckStyle style) {
    const float r = check_radius(), bw = border_width();
    const bool disabled = state == WidgetState::Disabled;
    const bool filled_on = checked && (style == CheckStyle::Fluent || style == CheckStyle::Adwaita);
    // Checked Fluent and Adwaita boxes are a fill with a tick and no outline, so they leave here;
    // past the later test of `checked` only Square and Breeze remain.
    if (filled_on) {
        p.rect(box, radii_of(r), check_on_colour(state));
        const std::array<Vec2, 3> pts = style == CheckStyle::Fluent
                                            ? std::array<Vec2, 3>{{{3, 6.5f}, {5.5f, 9}, {10, 3.5f}}}
                                            : std::array<Vec2, 3>{{{3, 6.5f}, {5.5f, 9}, {10, 4}}};
        mark(p, box, pts, style == CheckStyle::Fluent ? 1.4f : 2, colour(TR::CheckMark));
        return;
    }
    CheckColours c =
        style == CheckStyle::Breeze ? breeze_check_colours(state, checked) : check_colours(state);
    if (c.has_fill) p.rect(box, radii_of(r), c.fill);
    if (style == CheckStyle::Square && (state == WidgetState::Hot || state == WidgetState::Pressed)) {
        c.border = colour(TR::Accent);
    }
    outline(p, box, r, style == CheckStyle::Adwaita ? 2 : bw, c.border);
    if (!checked) return;
    if (style == CheckStyle::Square) {
        mark(p, box, {{{2.5f, 6.5f}, {5.5f, 9.5f}, {10.5f, 3}}}, 2, check_on_colour(state));
    } else if (style == CheckStyle::Breeze) {
        mark(p, box, {{{3, 6.5f}, {5.5f, 9}, {10, 4}}}, 2,
             disabled ? colour(TR::CheckOnDisabled) : colour(TR::CheckMark));
    }
}

// The gradient stays inside the border, and the border is stroked after the glow. Each inner shape
// takes a smaller radius, held at zero so that small theme radii do not turn negative.
void paint_luna(Painter& p, Rect box, bool checked, WidgetState state, bool round, float rr) {
    const float bw = border_width();
    const CheckColours cc = check_colours(state);
    const Rgba8 f = cc.has_fill ? cc.fill : colour(TR::FieldDisabled);
    const GradientStop stops[] = {{0, theme::mix_colours(f, cc.border, 0.18f)}, {1, f}};
    paint_gradient_rect(p, box.shrunk(bw), std::max(rr - bw, 0.0f), std::max(rr - bw, 0.0f), stops);
    const Rgba8 glow = colour(TR::ButtonGlow);
    if (state == WidgetState::Hot && glow.a != 0) {
        // With a border of 1, the two glow strokes start 1 and 2 points in and together make a
        // band 2 points wide.
        outline(p, box.shrunk(bw), std::max(rr - 1, 0.0f), bw, glow);
        outline(p, box.shrunk(bw + 1), std::max(rr - 2, 0.0f), bw, glow);
    }
    outline(p, box, rr, bw, cc.border);
    if (checked) {
        const bool disabled = state == WidgetState::Disabled;
        paint_check_mark(p, box, round, disabled ? colour(TR::CheckOnDisabled) : check_on_colour(state),
                         2.5f);
    }
}

void paint_aero(Painter& p, Rect box, bool checked, WidgetState state, bool round, float rr) {
    const CheckColours cc = check_colours(state);
    const Rgba8 f = cc.has_fill ? cc.fill : colour(TR::FieldDisabled);
    p.rect(box, radii_of(rr), colour(TR::Field));
    outline(p, box, rr, border_width(), cc.border);
    // A checked radio button leaves the inner face out, because its dot takes that place. In a
    // 13-point box the face is 13 - 2 × 3 = 7 points wide, so a radius of 3.5 makes it a circle.
    if (!(checked && round)) {
        const GradientStop stops[] = {{0, theme::mix_colours(f, cc.border, 0.35f)}, {1, f}};
        const float inner = round ? 3.5f : 0;
        paint_gradient_rect(p, box.shrunk(3), inner, inner, stops);
    }
    if (!checked) return;
    const Rgba8 mc = state == WidgetState::Disabled ? colour(TR::CheckOnDisabled)
                     : round                        ? check_on_colour(state)
                                                    : colour(TR::CheckMark);
    paint_check_mark(p, box, round, mc, 2);
}

void paint_aqua(Painter& p, Rect box, bool checked, WidgetState state, bool round, float rr) {
    const CheckColours cc = check_colours(state);
    const bool enabled = state != WidgetState::Disabled;
    const Rgba8 f = cc.has_fill ? cc.fill : colour(TR::FieldDisabled);
    // When checked and enabled, the whole body takes the on colour, and the mark uses the separate
    // CheckMark colour to stand out from it. A checked box that is disabled keeps the unchecked
    // body and border and shows its value by the mark alone.
    const Rgba8 g = checked && enabled ? check_on_colour(state) : f;
    const auto stops = button_gradient(2, g, colour(TR::Gloss));
    paint_gradient_rect(p, box, rr, rr, stops);
    outline(p, box, rr, border_width(), checked && enabled ? theme::shift_lightness(g, -0.15f) : cc.border);
    if (!checked) return;
    const Rgba8 mc = enabled ? colour(TR::CheckMark) : colour(TR::CheckOnDisabled);
    if (round) {
        p.circle(box.centre(), 2.5f, mc);
    } else {
        paint_check_mark(p, box, false, mc, 2);
    }
}

}  // namespace

CheckStyle current_check_style() {
    const std::uint8_t s = theme::theme_control(theme::Control::Check);
    return s <= static_cast<std::uint8_t>(CheckStyle::Aqua) ? static_cast<CheckStyle>(s) : CheckStyle::Fluent;
}

// Disabled is the one state without a fill. Painters that need a solid colour put FieldDisabled in
// its place; others have to test has_fill before using `fill`.
CheckColours check_colours(WidgetState state) {
    switch (state) {
        case WidgetState::Hot:
            return {true, colour(TR::CheckHot), colour(TR::CheckBorderHot)};
        case WidgetState::Pressed:
            return {true, colour(TR::CheckPressed), colour(TR::CheckBorderPressed)};
        case WidgetState::Disabled:
            return {false, {}, colour(TR::CheckBorderDisabled)};
        default:
            return {true, colour(TR::Check), colour(TR::CheckBorder)};
    }
}

Rgba8 check_on_colour(WidgetState state) {
    switch (state) {
        case WidgetState::Hot:
            return colour(TR::CheckOnHot);
        case WidgetState::Pressed:
            return colour(TR::CheckOnPressed);
        case WidgetState::Disabled:
            return colour(TR::CheckOnDisabled);
        default:
            return colour(TR::CheckOn);
    }
}

// Starts from the common colours and mostly replaces the border. Unchecked, hot and pressed boxes
// get the same border, so only the fill tells them apart; an unchecked disabled box keeps the
// common colours.
CheckColours breeze_check_colours(WidgetState state, bool checked) {
    CheckColours c = check_colours(state);
    const bool disabled = state == WidgetState::Disabled;
    if (disabled && checked) {
        c.border = colour(TR::CheckOnDisabled);
    } else if (!disabled && checked) {
        // The border is set first because the next line mixes it into the fill.
        c.border = check_on_colour(state);
        c.fill = theme::mix_colours(c.fill, c.border, 0.3f);
    } else if (!disabled && (state == WidgetState::Hot || state == WidgetState::Pressed)) {
        c.border = colour(TR::CheckOnHot);
    }
    return c;
}

namespace {

// Works in unmirrored coordinates: under mirroring the clip's left edge is the far end. With a
// clip ending at 400, text at 116 and a right limit of 300, the edge is min(394, 295) = 295 and
// the room 179. The result is negative when the text starts past the edge, so callers clamp it
// before fitting text.
float caption_room(const Painter& p, float text_left, std::optional<float> right_limit) {
    const auto axis = mirror_axis();
    float edge = (axis ? *axis - p.clip().min.x : p.clip().max.x) - 6;
    if (right_limit) edge = std::min(edge, *right_limit - 5);
    return edge - text_left;
}

}  // namespace

std::pair<std::string, bool> fit_caption(Context& ctx, const Painter& p, float text_left,
                                         std::string_view text, std::optional<float> right_limit) {
    const float room = caption_room(p, text_left, right_limit);
    const FontId font = ui_font();
    if (text_width(ctx, font, text) <= room) return {std::string(text), false};
    return {fit_text(ctx, font, text, std::max(room, 0.0f)), true};
}

void caption_at(Context& ctx, Painter& p, float x, float y, std::string_view text, Rgba8 c) {
    const auto block = layout_text(ctx, ui_font(), text, c);
    const float left = mirror_axis() ? mirror_x(x) - block->rect.width() : x;
    paint_text_block(ctx, p, left, y, block, c);
}

bool paint_styled_check(Painter& p, Rect box, bool checked, WidgetState state, bool round) {
    // Half of a 13-point box, so the outline of a radio button closes into a circle.
    const float rr = round ? 6.5f : check_radius();
    switch (current_check_style()) {
        case CheckStyle::Luna:
            paint_luna(p, box, checked, state, round, rr);
            return true;
        case CheckStyle::Aero:
            paint_aero(p, box, checked, state, round, rr);
            return true;
        case CheckStyle::Aqua:
            paint_aqua(p, box, checked, state, round, rr);
            return true;
        default:
            return false;
    }
}

void paint_check_box(Painter& p, Rect box, bool checked, WidgetState state) {
    if (paint_styled_check(p, box, checked, state, false)) return;
    paint_flat_check(p, box, checked, state, current_check_style());
}

// The round mark is a dot 5 points across around the centre and ignores `width`; the tick uses
// fixed offsets that suit a 13-point box.
void paint_check_mark(Painter& p, Rect box, bool round, Rgba8 c, float width) {
    if (round) {
        const Vec2 m = box.centre();
        const GradientStop stops[] = {{0, theme::mix_colours(c, colour(TR::Gloss), 0.45f)}, {1, c}};
        paint_gradient_rect(p, {{m.x - 2.5f, m.y - 2.5f}, {m.x + 2.5f, m.y + 2.5f}}, 2.5f, 2.5f, stops);
        return;
    }
    mark(p, box, {{{3, 6}, {5.5f, 8.5f}, {10, 3.5f}}}, width, c);
}

// Pressed needs the pointer to be over the widget as well: dragging off it with the button held
// ends the pressed look although down_on may still be set.
WidgetState box_state(bool enabled, const Response& r) {
    if (!enabled) return WidgetState::Disabled;
    if (r.down_on && r.contains_pointer) return WidgetState::Pressed;
    return r.hovered ? WidgetState::Hot : WidgetState::Normal;
}

MarkWidget mark_widget(Ui& ui, float x, float y, std::string_view kind, std::string_view caption,
                       bool enabled, std::optional<float> right_limit) {
    Context& ctx = ui.ctx();
    Painter p = ui.painter();
    MarkWidget mark;
    mark.translated = i18n::translate(caption);
    std::tie(mark.shown, mark.shortened) = fit_caption(ctx, p, x + 16, mark.translated, right_limit);
    const float w = text_width(ctx, ui_font(), mark.shown);
    // The id comes from the kind and the unmirrored box position, and wrapped_mark_widget passes
    // the same values, so a mark keeps its id when its caption changes or starts to wrap.
    mark.id = widget_id(ui, kind, Rect::from_size({x, y}, {13, 13}));
    // A caption 50 wide gives a hit rectangle of 68 by 13: 16 up to the caption, the caption
    // itself and 2 beyond it.
    mark.hit = mirror(Rect{{x, y}, {x + 18 + w, y + 13}});
    mark.box = mirror(Rect{{x, y}, {x + 13, y + 13}});
    // A disabled mark asks for no interaction but still needs a response, which the hover text of
    // a shortened caption uses. Any focus it holds is dealt with in the next call.
    mark.response = interact_ignoring_enter(ui, mark.hit, mark.id,
                                            enabled ? Sense::button() : Sense{false, false, false, false});
    release_focus_if_disabled(ctx, mark.id, enabled);
    focus_on_press(ctx, mark.response);
    return mark;
}

void paint_mark_caption(Ui& ui, float x, float y, const MarkWidget& mark, bool enabled) {
    const Rect painted =
        caption_at(ui, x + 16, y + 10, mark.shown, colour(enabled ? TR::Text : TR::TextDisabled));
    // A box after a shortened caption is named by the whole of it, not by what fitted.
    if (mark.shortened) remember_caption(ui, mark.translated, painted);
    hover_text_if(ui.ctx(), mark.response, mark.shortened, mark.translated);
}

namespace {

// The focus ring, the toggle, the accessibility node and the box of a laid-out check box.
void check_box_mark(Ui& ui, MarkWidget& mark, bool& checked, bool enabled) {
    Context& ctx = ui.ctx();
    Painter p = ui.painter();
    Response& r = mark.response;
    focus_ring_if_focused(ui, r, mark.hit.shrunk(-1));
    if (enabled && r.clicked()) {
        // Flipping comes before the accessibility node and the box, so both show the new value in
        // the same frame. `r` refers to mark.response, so `changed` also reaches the response that
        // check_box and wrapping_check_box return.
        checked = !checked;
        r.changed = true;
    }
    describe_widget(ctx, r, ui::Role::CheckBox, mark.translated, enabled, checked);
    paint_check_box(p, mark.box, checked, box_state(enabled, r));
}

// What follows the caption's first line, from where that line ends in the whole text.
std::string caption_rest(std::string_view text, const std::vector<std::string>& lines) {
    // Needs at least one line. "Show hidden files" broken after "Show hidden" leaves "files". When
    // the first line is not an exact prefix of the text, the later lines are joined with single
    // spaces instead.
    if (text.starts_with(lines[0])) {
        std::string_view rest = text.substr(lines[0].size());
        while (rest.starts_with(' ')) rest.remove_prefix(1);
        return std::string(rest);
    }
    std::string rest;
    for (std::size_t i = 1; i < lines.size(); ++i) rest += (rest.empty() ? "" : " ") + lines[i];
    return rest;
}

}  // namespace

Response check_box(Ui& ui, float x, float y, bool& checked, std::string_view caption, bool enabled,
                   std::optional<float> right_limit) {
    MarkWidget mark = mark_widget(ui, x, y, "check-light", caption, enabled, right_limit);
    check_box_mark(ui, mark, checked, enabled);
    paint_mark_caption(ui, x, y, mark, enabled);
    return mark.response;
}

float caption_line() {
    // At a text size of 150 percent this gives 19.5.
    return 13.0f * static_cast<float>(text_size_percent()) / 100.0f;
}

// Uses the same room and the same tests as wrapped_mark_widget; if they drifted apart, rows placed
// from this count would not match the caption painted. A caption that is too wide but comes back
// as a single line counts as one.
int check_caption_lines(Ui& ui, float x, std::string_view caption, std::optional<float> right_limit) {
    Context& ctx = ui.ctx();
    const std::string_view translated = i18n::translate(caption);
    const float room = std::max(caption_room(ui.painter(), x + 16, right_limit), 1.0f);
    if (text_width(ctx, ui_font(), translated) <= room) return 1;
    return layout_lines(ctx, translated, ui_font(), room).size() < 2 ? 1 : 2;
}

WrappedMark wrapped_mark_widget(Ui& ui, float x, float y, std::string_view kind, std::string_view caption,
                                bool enabled, std::optional<float> right_limit) {
    Context& ctx = ui.ctx();
    Painter p = ui.painter();
    const std::string_view translated = i18n::translate(caption);
    const float room = std::max(caption_room(p, x + 16, right_limit), 1.0f);
    const FontId font = ui_font();
    if (text_width(ctx, font, translated) <= room)
        return {mark_widget(ui, x, y, kind, caption, enabled, right_limit), {}, 1};
    std::vector<std::string> lines = layout_lines(ctx, translated, font, room);
    // Too wide, yet not broken into lines: the one-line layout shortens it instead.
    if (lines.size() < 2) return {mark_widget(ui, x, y, kind, caption, enabled, right_limit), {}, 1};
    WrappedMark wrapped;
    MarkWidget& mark = wrapped.mark;
    mark.translated = translated;
    // Takes everything after the first line, not just lines[1]: of a caption laid out in three
    // lines, the last two are joined and cut to fit the second.
    const std::string rest = caption_rest(translated, lines);
    mark.shortened = text_width(ctx, font, rest) > room;
    mark.shown = mark.shortened ? fit_text(ctx, font, rest, room) : rest;
    // The wider line sets the width of the click target: lines of 60 and 80 at the classic text
    // size give 98 by 26.
    const float w = std::max(text_width(ctx, font, lines[0]), text_width(ctx, font, mark.shown));
    mark.id = widget_id(ui, kind, Rect::from_size({x, y}, {13, 13}));
    mark.hit = mirror(Rect{{x, y}, {x + 18 + w, y + 13 + caption_line()}});
    mark.box = mirror(Rect{{x, y}, {x + 13, y + 13}});
    mark.response = interact_ignoring_enter(ui, mark.hit, mark.id,
                                            enabled ? Sense::button() : Sense{false, false, false, false});
    release_focus_if_disabled(ctx, mark.id, enabled);
    focus_on_press(ctx, mark.response);
    wrapped.first = std::move(lines[0]);
    wrapped.lines = 2;
    return wrapped;
}

void paint_wrapped_caption(Ui& ui, float x, float y, const WrappedMark& wrapped, bool enabled) {
    if (wrapped.lines < 2) {
        paint_mark_caption(ui, x, y, wrapped.mark, enabled);
        return;
    }
    const Rgba8 ink = colour(enabled ? TR::Text : TR::TextDisabled);
    // At the classic size the lines sit at y + 10 and y + 23. In a wrapped mark, mark.shown holds
    // just the second line, so the first has to come from wrapped.first.
    const Rect first = caption_at(ui, x + 16, y + 10, wrapped.first, ink);
    const Rect rest = caption_at(ui, x + 16, y + 10 + caption_line(), wrapped.mark.shown, ink);
    // The whole caption names a box after it, as a caption on one line does.
    const Rect both{{std::min(first.min.x, rest.min.x), first.min.y},
                    {std::max(first.max.x, rest.max.x), rest.max.y}};
    remember_caption(ui, wrapped.mark.translated, both);
    hover_text_if(ui.ctx(), wrapped.mark.response, wrapped.mark.shortened, wrapped.mark.translated);
}

WrappedCheck wrapping_check_box(Ui& ui, float x, float y, bool& checked, std::string_view caption,
                                bool enabled, std::optional<float> right_limit) {
    WrappedMark wrapped = wrapped_mark_widget(ui, x, y, "check-light", caption, enabled, right_limit);
    check_box_mark(ui, wrapped.mark, checked, enabled);
    paint_wrapped_caption(ui, x, y, wrapped, enabled);
    return {wrapped.mark.response, wrapped.lines};
}

}  // namespace kzo::ui
