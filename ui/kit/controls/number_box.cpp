/*
 * Edits an unsigned whole number held as text in the caller's string. number_edit does the shared
 * work in each frame: it runs the plain text box, strips the text to digits, applies a step key
 * and, on losing the focus, may settle the value into its range. number_box and spin_box put a
 * frame, an error outline and a focus mark around it, and spin_box then applies its arrow buttons
 * to the text the edit has left. Typing may leave a value out of range for a while, which the
 * outline shows.
 */
#include "ui/kit/controls/number_box.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "i18n/translate.hpp"
#include "ui/kit/controls/text_box.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/scroll_bars.hpp"
#include "ui/kit/widget_ops.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::ui {

namespace {

using TR = theme::Role;

// NaN becomes 0 and the rest is limited to 0..255 before the cast, since converting a float that
// does not fit the integer type is undefined.
Radii radii_of(theme::Size s) {
    const float v = theme::theme_size(s);
    return Radii::all(static_cast<std::uint8_t>(std::isnan(v) ? 0 : std::clamp(std::round(v), 0.0f, 255.0f)));
}

// Zero counts as one digit, and 255 gives 3.
std::size_t decimal_digits(std::uint64_t v) {
    std::size_t n = 1;
    while (v >= 10) {
        v /= 10;
        ++n;
    }
    return n;
}

// value + step, saturating at both ends of the unsigned range, then inside min..max.
std::uint64_t stepped(std::uint64_t value, std::int64_t step, std::uint64_t min, std::uint64_t max) {
    constexpr auto kTop = std::numeric_limits<std::uint64_t>::max();
    // Adding 1 before negating keeps the lowest int64 value from overflowing: a step of -10 gives
    // 9, then 10.
    const auto mag = static_cast<std::uint64_t>(step < 0 ? -(step + 1) : step) + (step < 0 ? 1 : 0);
    if (step >= 0) {
        // The room left is compared before adding or subtracting, so the unsigned value cannot
        // wrap: 3 with a step of -10 gives 0, which the clamp then lifts to min.
        value = value > kTop - mag ? kTop : value + mag;
    } else {
        value = value < mag ? 0 : value - mag;
    }
    return std::clamp(value, min, max);
}

// The first of Up, Down, Page Up and Page Down pressed this frame, taken out of the input.
std::int64_t step_key(Context& ctx) {
    constexpr std::array<std::pair<Key, std::int64_t>, 4> keys{
        {{Key::Up, 1}, {Key::Down, -1}, {Key::PageUp, 10}, {Key::PageDown, -10}}};
    for (const auto& [key, step] : keys) {
        // Stops at the first key found in table order; another of these keys pressed in the same
        // frame stays in the input.
        if (ctx.input().consume_key({}, key) > 0) return step;
    }
    return 0;
}

void triangle(Painter& p, Rect part, bool up, Rgba8 c) {
    const Vec2 m = part.centre();
    const float base = up ? m.y + 1.5f : m.y - 1.5f, apex = up ? m.y - 1.5f : m.y + 1.5f;
    const std::array<Vec2, 3> pts{{{m.x - 3, base}, {m.x + 3, base}, {m.x, apex}}};
    p.convex(pts, c);
}

}  // namespace

std::optional<std::uint64_t> parse_number_digits(std::string_view text) {
    // Only one sign is dropped, so "+" alone and "++5" both give no value.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t v = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto d = static_cast<std::uint64_t>(c - '0');
        // Tests v * 10 + d against the top before computing it. With v = 1844674407370955161 a
        // digit 5 still fits and gives the largest value, while a 6 is refused.
        if (v > (std::numeric_limits<std::uint64_t>::max() - d) / 10) return std::nullopt;
        v = v * 10 + d;
    }
    return v;
}

bool number_text_valid(std::string_view text, std::uint64_t min, std::uint64_t max) {
    // A min above max collapses the range to min alone; parse_int_text relies on the same step, as
    // std::clamp needs ordered bounds.
    max = std::max(min, max);
    const auto v = parse_number_digits(text);
    return v && *v >= min && *v <= max;
}

std::uint64_t parse_int_text(std::string_view text, std::uint64_t min, std::uint64_t max) {
    max = std::max(min, max);
    const auto v = parse_number_digits(text);
    return v ? std::clamp(*v, min, max) : min;
}

void lock_focus_keys(Context& ctx, const Response& r, bool horizontal, bool vertical, bool escape) {
    if (r.has_focus) ctx.lock_focus_keys(r.id, FocusLock{horizontal, vertical, escape});
}

void paint_number_focus(Painter& p, Rect r) {
    p.rect_stroke(r, radii_of(theme::Size::Radius),
                  Stroke{theme::theme_size(theme::Size::Border), theme::theme_colour(TR::Error)},
                  StrokeKind::Inside);
}

Response number_edit(Ui& ui, Rect r, std::string& text, std::uint64_t min, std::uint64_t max, bool enabled,
                     Settle settle) {
    Context& ctx = ui.ctx();
    max = std::max(min, max);
    const Response resp = plain_text_box(ui, r, text, enabled, BoxReading::LeftToRight);
    // Runs after the edit, so pasted or typed signs and letters go at once: "-12" becomes "12".
    // Length is then cut to that of max, so with max 255 "1234" becomes "123", but "999" stays
    // until it is settled.
    std::erase_if(text, [](char c) { return c < '0' || c > '9'; });
    if (text.size() > decimal_digits(max)) text.resize(decimal_digits(max));
    if (resp.has_focus) {
        // Only the vertical keys are held, so that Up and Down can step the value instead of
        // moving the focus.
        lock_focus_keys(ctx, resp, false, true, false);
        const std::int64_t step = step_key(ctx);
        if (step != 0) {
            // Empty text counts as min before the step: with min 1, Up gives 2.
            const std::uint64_t value = parse_number_digits(text).value_or(min);
            text = std::to_string(stepped(value, step, min, max));
        }
    }
    // Empty text settles to min. With Settle::AsTyped the digits stay, even when they are out of
    // range.
    if (resp.lost_focus && settle == Settle::IntoRange) text = std::to_string(parse_int_text(text, min, max));
    return resp;
}

Response number_box(Ui& ui, Rect r, std::string& text, std::uint64_t min, std::uint64_t max, bool enabled) {
    Painter p = ui.painter();
    paint_field_frame(p, r, enabled ? FieldState::Normal : FieldState::Disabled);
    const Response resp = number_edit(ui, r, text, min, max, enabled);
    // Checked after the edit, so the outline matches the text as this frame leaves it.
    if (enabled && !number_text_valid(text, min, max)) paint_number_focus(p, r);
    if (resp.has_focus) paint_field_focus(p, r);
    return resp;
}

Response spin_box(Ui& ui, Rect r, std::string& text, std::uint64_t min, std::uint64_t max, bool enabled,
                  std::string_view salt, Settle settle) {
    max = std::max(min, max);
    Painter p = ui.painter();
    paint_field_frame(p, r, enabled ? FieldState::Normal : FieldState::Disabled);
    const bool mirrored = mirror_axis().has_value();
    // The arrow column is 18 points wide and changes sides when a mirror axis is set; the edit
    // gets the remaining width.
    const Rect arrows = mirrored ? Rect{{r.min.x + 1, r.min.y + 1}, {r.min.x + 19, r.max.y - 1}}
                                 : Rect{{r.max.x - 19, r.min.y + 1}, {r.max.x - 1, r.max.y - 1}};
    const Rect edit = mirrored ? Rect{{r.min.x + 19, r.min.y}, r.max} : Rect{r.min, {r.max.x - 19, r.max.y}};
    const Response resp = number_edit(ui, edit, text, min, max, enabled, settle);
    const int step = spin_buttons(ui, arrows, enabled, salt);
    if (resp.has_focus) paint_field_focus(p, r);
    if (step != 0) {
        // A typed "-" never stays (the edit keeps digits only), so an unparsable text starts from min.
        const auto value = parse_number_digits(text);
        // Without a value the press gives min itself, with no step added.
        text = std::to_string(value ? stepped(*value, step, min, max) : min);
    }
    if (enabled && !number_text_valid(text, min, max)) paint_number_focus(p, r);
    return resp;
}

int spin_buttons(Ui& ui, Rect r, bool enabled, std::string_view salt) {
    Context& ctx = ui.ctx();
    Painter p = ui.painter();
    // The upper part gets the rounded-down half and the lower part the rest: a height of 23 splits
    // into 11 and 12.
    const float half = std::floor(r.height() * 0.5f);
    const std::array<Rect, 2> parts{{{r.min, {r.max.x, r.min.y + half}}, {{r.min.x, r.min.y + half}, r.max}}};
    int fired = 0;
    for (int i = 0; i < 2; ++i) {
        // The index tells the two arrows apart, and the salt and viewport tell boxes apart. The id
        // must stay the same between frames for a held press to go on repeating.
        const Id id = Id::of(ui.viewport(), salt, i);
        const Response pr =
            ui.interact(parts[i], id, enabled ? Sense{true, true, false, false} : Sense::hover_only());
        release_focus_if_disabled(ctx, id, enabled);
        describe_widget(ctx, pr, Role::Button, i18n::translate(i == 0 ? "Increase" : "Decrease"), enabled);
        if (enabled && (pr.down_on || pr.hovered)) {
            // A press dragged off the arrow falls back to the hot colour while the button is still
            // held.
            const Rgba8 face =
                theme::theme_colour(pr.down_on && pr.contains_pointer ? TR::SubtlePressed : TR::SubtleHot);
            p.rect(parts[i].shrunk(1), radii_of(theme::Size::RadiusPart), face);
        }
        triangle(p, parts[i], i == 0, theme::theme_colour(enabled ? TR::Text : TR::ChevronDisabled));
        if (enabled && press_repeat(ui, id, pr)) fired = i == 0 ? 1 : -1;
    }
    return fired;
}

}  // namespace kzo::ui
