// The welcome window's strip of numbered steps: a disc per step done or on screen, a ring per step to come,
// the names beside them shortened alike when they do not fit, and the lines between.

#include <algorithm>
#include <array>
#include <numeric>

#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/setup/setup_strip.hpp"
#include "app/window/frames/banner_head.hpp"
#include "i18n/message_format.hpp"
#include "i18n/size_text.hpp"
#include "i18n/translate.hpp"
#include "ui/icons/svg_icons.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {

namespace {

using TR = theme::Role;

constexpr float kRoom = 484;
constexpr float kCircle = 20;

FontId label_font(std::size_t i, std::size_t current) {
    return i == current ? ui_font_bold() : ui_font();
}

// One line from its left edge at x (mirrored), y the line's baseline reference.
Rect paint_line_text(Context& ctx, Painter& p, const FontId& font, float x, float y, std::string_view text,
                     Rgba8 colour) {
    const auto block = layout_text(ctx, font, text, colour);
    const float left = mirror_axis() ? mirror_x(x) - block->rect.width() : x;
    return paint_text_block(ctx, p, left, y, block, colour);
}

void paint_circle(Ui& ui, Painter& p, Vec2 centre, std::size_t i, std::size_t current) {
    Context& ctx = ui.ctx();
    const Rgba8 on_accent = theme::theme_colour(TR::ButtonAccentText);
    if (i <= current) {
        p.circle(centre, 10, theme::theme_colour(TR::Accent));
    } else {
        p.circle(centre, 9.5f, kTransparent, Stroke{1, theme::theme_colour(TR::TextMuted)});
    }
    if (i < current) {
        const float s = mirror_axis() ? -1.0f : 1.0f;
        const std::array<Vec2, 3> tick{Vec2{centre.x - 4.5f * s, centre.y + 0.5f},
                                       Vec2{centre.x - 1.5f * s, centre.y + 3.5f},
                                       Vec2{centre.x + 4.5f * s, centre.y - 3}};
        p.polyline(tick, Stroke{1.6f, on_accent});
        return;
    }
    const std::string number = i18n::format_count(i + 1);
    const Rgba8 colour = i == current ? on_accent : theme::theme_colour(TR::TextMuted);
    const auto block = layout_text(ctx, ui_font_bold(), number, colour);
    paint_text_block(ctx, p, centre.x - block->rect.width() / 2, centre.y + 4, block, colour);
}

}  // namespace

StripLayout lay_out_strip(Context& ctx, const std::vector<std::string>& names, std::size_t current) {
    StripLayout out;
    const auto n = static_cast<float>(names.size());
    const float room = kRoom - 26 * n - 16 * (n - 1);
    float total = 0;
    for (std::size_t i = 0; i < names.size(); ++i) total += text_width(ctx, label_font(i, current), names[i]);
    const float limit = std::max(24.0f, room / n);
    for (std::size_t i = 0; i < names.size(); ++i) {
        const FontId font = label_font(i, current);
        const std::string shown = total <= room ? names[i] : fit_text(ctx, font, names[i], limit);
        out.cut.push_back(shown != names[i]);
        out.widths.push_back(text_width(ctx, font, shown));
        out.labels.push_back(shown);
    }
    const float used = std::accumulate(out.widths.begin(), out.widths.end(), 0.0f) + 26 * n;
    if (names.size() > 1) out.gap = std::max(16.0f, (kRoom - used) / (n - 1));
    return out;
}

void paint_setup_strip(Ui& ui, Painter& p, float x, float top, const std::vector<std::string>& names,
                       std::size_t current) {
    Context& ctx = ui.ctx();
    const StripLayout strip = lay_out_strip(ctx, names, current);
    const float cy = top + 18;
    float cursor = x + 18;
    for (std::size_t i = 0; i < names.size(); ++i) {
        paint_circle(ui, p, {mirror_x(cursor + kCircle / 2), cy}, i, current);
        const float label_x = cursor + kCircle + 6;
        const Rgba8 colour = theme::theme_colour(i <= current ? TR::Text : TR::TextMuted);
        const Rect painted =
            paint_line_text(ctx, p, label_font(i, current), label_x, cy + 4, strip.labels[i], colour);
        if (strip.cut[i]) text_hover(ui, painted, "steps", "", i, names[i]);
        const float label_end = label_x + strip.widths[i];
        cursor = label_end + strip.gap;
        if (i + 1 < names.size() && cursor - 8 > label_end + 8) {
            const Rgba8 line = theme::theme_colour(i < current ? TR::Accent : TR::GroupLine);
            p.rect(mirror(Rect{{label_end + 8, cy - 0.5f}, {cursor - 8, cy + 0.5f}}), {}, line);
        }
    }
    const std::string text = i18n::format_named(i18n::translate("Step {n} of {total}: {name}"),
                                                {{"n", i18n::format_count(current + 1)},
                                                 {"total", i18n::format_count(names.size())},
                                                 {"name", names[current]}});
    readable_label(ui, {{x, top}, {x + 520, top + 36}}, {"setup", "steps"}, text);
}

}  // namespace kzo::window
