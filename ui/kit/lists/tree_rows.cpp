/*
 * Painters for a tree row's arrow and its part-ticked box, both placed by unmirrored coordinates
 * and coloured from the theme.
 */
#include "ui/kit/lists/tree_rows.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "ui/kit/mirror.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::ui {

void tree_arrow(Painter& p, float x, float y, bool open) {
    std::array<Vec2, 3> corners =
        open ? std::array<Vec2, 3>{{{x, y}, {x + 8, y}, {x + 4, y + 5}}}
             : std::array<Vec2, 3>{{{x + 2, y - 1}, {x + 7, y + 3.5f}, {x + 2, y + 8}}};
    // Mirrored about the span 0 to 100, a closed arrow's x from 12 to 17 becomes 88 to 83.
    for (Vec2& c : corners) c.x = mirror_x(c.x);
    // A mirrored triangle winds the other way; the fill does not care, but keep it convex and ordered.
    if (mirror_axis()) std::swap(corners[1], corners[2]);
    p.convex(corners, theme::theme_colour(theme::Role::TextMuted));
}

float part_ticked_radius(float theme_radius) {
    // `std::clamp` would let NaN through, and casting that to a byte is undefined.
    if (std::isnan(theme_radius)) return 0;
    return std::clamp(std::round(theme_radius), 0.0f, 255.0f);
}

void part_ticked_box(Painter& p, float x, float y) {
    const Rect box = mirror(Rect{{x, y}, {x + 13, y + 13}});
    const auto radius =
        static_cast<std::uint8_t>(part_ticked_radius(theme::theme_size(theme::Size::RadiusCheck)));
    p.rect(box, Radii::all(radius), theme::theme_colour(theme::Role::CheckOn));
    // For y = 20, 26.5 rounds to 27 and the dash lies at 27.5.
    const float line_y = std::round(y + 6.5f) + 0.5f;
    // Taken from the box after mirroring, so the ends must not be mirrored again.
    const std::array<Vec2, 2> dash{{{box.min.x + 3, line_y}, {box.max.x - 3, line_y}}};
    p.polyline(dash, Stroke{1.4f, theme::theme_colour(theme::Role::CheckMark)});
}

}  // namespace kzo::ui
