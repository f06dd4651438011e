/*
 * Draws a progress bar in the look the theme picks. paint_progress_bar mirrors the rectangle,
 * turns the fraction or the clock into a start and an end within 0..1 and offers them to
 * paint_styled_progress_bar; when that answers false, it draws the bordered meter or the thin line
 * itself. Positions are measured from the end where the bar starts and become x coordinates only
 * when painted, so both directions share the same sums. Nothing is kept between calls: the
 * marquee's place follows from the time passed in.
 */
#include "ui/kit/progress_bar.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "ui/kit/controls/button_face.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/snapped.hpp"
#include "ui/theme/colour_maths.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::ui {

namespace {

using theme::Control;
using theme::Role;
using theme::Size;

// Compared with the theme's number for the progress control; a value outside 1 to 3 is drawn as
// the line.
enum Style : std::uint8_t { kLine = 0, kBar = 1, kBlocks = 2, kGloss = 3 };

// Clamped before the cast, because converting a float outside the byte's range is undefined.
std::uint8_t radius_byte(float r) {
    return static_cast<std::uint8_t>(std::clamp(std::round(r), 0.0f, 255.0f));
}

// The glossy button variant that goes with the theme's buttons: 0 luna, 2 aqua, else 1.
int gloss_variant() {
    switch (current_button_style()) {
        case ButtonStyle::Luna:
            return 0;
        case ButtonStyle::Aqua:
            return 2;
        default:
            return 1;
    }
}

// b and c are points from the starting end of `inner`. Under mirroring each chunk is measured back
// from the right edge, so one list from progress_chunks serves both directions.
void paint_chunks(Painter& p, Rect inner, float b, float c, bool mirrored, Rgba8 bar, Rgba8 gloss) {
    const std::array<GradientStop, 5> stops{{{0, theme::mix_colours(bar, gloss, 0.7f)},
                                             {0.3f, theme::mix_colours(bar, gloss, 0.3f)},
                                             {0.55f, bar},
                                             {0.8f, theme::mix_colours(bar, gloss, 0.35f)},
                                             {1, theme::mix_colours(bar, gloss, 0.75f)}}};
    for (const auto& [from, to] : progress_chunks(inner.width(), inner.height(), b, c)) {
        const Rect chunk = mirrored
                               ? Rect{{inner.max.x - to, inner.min.y}, {inner.max.x - from, inner.max.y}}
                               : Rect{{inner.min.x + from, inner.min.y}, {inner.min.x + to, inner.max.y}};
        paint_gradient_rect(p, chunk, 0, 0, stops);
    }
}

}  // namespace

ProgressSpan progress_span(bool determinate, float fraction, double time) {
    // std::clamp would let a NaN through, so a fraction such as 0 / 0 is turned into an empty bar
    // first.
    if (determinate) return {0, std::isnan(fraction) ? 0 : std::clamp(fraction, 0.0f, 1.0f)};
    const double sweep = time * 0.6;
    // h is the block's leading edge. It runs to 1.4, the bar plus the block's own 0.4, so the
    // block leaves fully before the next sweep: at 1 s h is 0.84 and the span 0.44 to 0.84; at
    // 0.25 s h is 0.21 and the block is still entering, 0 to 0.21.
    const auto h = static_cast<float>((sweep - std::floor(sweep)) * 1.4);
    return {std::max(h - 0.4f, 0.0f), std::min(h, 1.0f)};
}

std::vector<std::pair<float, float>> progress_chunks(float inner_width, float inner_height, float b,
                                                     float c) {
    std::vector<std::pair<float, float>> out;
    if (inner_width <= 0 || b >= c) return out;
    const float m = std::max(std::round(inner_height / 2), 4.0f);
    const float step = m + 2;
    // The grid is tied to the inner edge, so chunks stay in place while the fill passes over them.
    // At height 12, m is 6 and the step 8: a fill from 0 to 20 gives 0..6, 8..14 and 16..22, the
    // last one whole unless the inner width cuts it.
    for (float at = std::floor(b / step) * step; at < c; at += step)
        // A fill that starts in a gap begins with the next chunk.
        if (const float from = std::max(at, b), to = std::min(at + m, inner_width); from < to)
            out.emplace_back(from, to);
    return out;
}

bool paint_styled_progress_bar(Painter& p, Rect r, float start, float end, Rgba8 bar, bool mirrored) {
    const std::uint8_t style = theme::theme_control(Control::Progress);
    if (style != kBlocks && style != kGloss) return false;
    const auto& pal = theme::active_palette();
    const float border = theme::theme_size(Size::Border);
    const float themed = theme::theme_size(style == kBlocks ? Size::RadiusPart : Size::RadiusButton);
    const float radius = std::min(themed, std::floor(r.height() / 2));
    const std::array<GradientStop, 3> track{
        {{0, theme::mix_colours(pal[Role::MeterTrack], pal[Role::MeterEdge], 0.3f)},
         {0.35f, pal[Role::MeterTrack]},
         {1, pal[Role::MeterTrack]}}};
    paint_gradient_rect(p, r, radius, radius, track);
    const float inset = border + (style == kBlocks ? 1.0f : 0.0f);
    const Rect inner{{r.min.x + inset, r.min.y + inset}, {r.max.x - inset, r.max.y - inset}};
    const float a = inner.width();
    // After rounding, a small fill can vanish: 0.004 of 100 points makes both ends 0, and only the
    // track and border are painted.
    const float b = std::round(start * a);
    const float c = std::round(end * a);
    if (a > 0 && b < c) {
        if (style == kBlocks) {
            paint_chunks(p, inner, b, c, mirrored, bar, pal[Role::Gloss]);
        } else {
            const Rect fill = mirrored ? Rect{{inner.max.x - c, inner.min.y}, {inner.max.x - b, inner.max.y}}
                                       : Rect{{inner.min.x + b, inner.min.y}, {inner.min.x + c, inner.max.y}};
            const auto stops = button_gradient(gloss_variant(), bar, pal[Role::Gloss]);
            // The fill lies inside the border, so its corners take the outer radius less the
            // border's width.
            const float inner_radius = std::max(radius - border, 0.0f);
            paint_gradient_rect(p, fill, inner_radius, inner_radius, stops);
        }
    }
    p.rect_stroke(r, Radii::all(radius_byte(radius)), Stroke{border, pal[Role::MeterEdge]});
    return true;
}

void paint_progress_bar(Painter& p, Rect r, bool determinate, float fraction, double time) {
    const bool mirrored = mirror_axis().has_value();
    const Rect at = mirror(r);
    const auto [start, end] = progress_span(determinate, fraction, time);
    const auto& pal = theme::active_palette();
    // `at` is already mirrored, so the painters below must not reflect it again; they need only
    // know which end the fill starts from.
    if (paint_styled_progress_bar(p, at, start, end, pal[Role::ProgressBar], mirrored)) return;
    // Where the span lies across `width` from the bar's own start (its right end when mirrored).
    const auto across = [&](float left, float right) {
        const float width = right - left;
        // From 10 to 110, a span of 0 to 0.25 covers 10..35, or 85..110 when mirrored.
        return mirrored ? std::pair{right - end * width, right - start * width}
                        : std::pair{left + start * width, left + end * width};
    };
    if (theme::theme_control(Control::Progress) == kBar) {
        const float b = theme::theme_size(Size::Border);
        p.rect(at, {}, pal[Role::MeterTrack]);
        if (start < end) {
            const auto [x0, x1] = across(at.min.x + b, at.max.x - b);
            p.rect({{x0, at.min.y + b}, {x1, at.max.y - b}}, {}, pal[Role::ProgressBar]);
        }
        p.rect_stroke(at, {}, Stroke{b, pal[Role::MeterEdge]});
        return;
    }
    const float middle = (at.min.y + at.max.y) / 2;
    p.rect({{at.min.x, middle - 0.5f}, {at.max.x, middle + 0.5f}}, Radii::all(1), pal[Role::ProgressTrack]);
    if (start < end) {
        const auto [x0, x1] = across(at.min.x, at.max.x);
        p.rect({{x0, at.min.y}, {x1, at.max.y}}, Radii::all(radius_byte(at.height() / 2)),
               pal[Role::ProgressBar]);
    }
}

}  // namespace kzo::ui
