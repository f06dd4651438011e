/*
 * Paints solid and gradient areas as raw triangle meshes, so that no edge feathering is applied to
 * them. Everything ends in `add_band`, which appends one four-cornered band to a ShapeMesh. A flat
 * fill is a single band whose corners were first put on device pixels. A gradient is a stack of
 * bands: `band_rows` chooses where to cut and `Corners::inset` narrows the ends of each cut. The
 * public functions either append to the caller's mesh or build their own and move it into the
 * painter, while `paint_raised_face` adds two strokes over its gradient.
 */
#include "ui/kit/snapped.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "ui/theme/colour_maths.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::ui {

namespace {

float snap(float v, float ppp) {
    return std::round(v * ppp) / ppp;
}

// Two triangles per band: (a0, a1, b0) and (a1, b1, b0).
void add_band(ShapeMesh& m, Vec2 a0, Vec2 a1, Vec2 b0, Vec2 b1, Rgba8 top, Rgba8 bottom) {
    // Taken before the four vertices go in, so the indices stay right when the mesh already holds
    // other bands.
    const auto base = static_cast<std::uint32_t>(m.vertices.size());
    m.vertices.push_back({a0, {}, top.packed()});
    m.vertices.push_back({a1, {}, top.packed()});
    m.vertices.push_back({b0, {}, bottom.packed()});
    m.vertices.push_back({b1, {}, bottom.packed()});
    for (std::uint32_t i : {0u, 1u, 2u, 1u, 3u, 2u}) m.indices.push_back(base + i);
}

std::uint8_t lerp_channel(std::uint8_t a, std::uint8_t b, float t) {
    // Clamped before the cast because converting a float outside 0 to 255 to a byte is undefined
    // in C++.
    const float v = std::round(static_cast<float>(a) + (static_cast<float>(b) - a) * t);
    return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f));
}

Rgba8 lerp(Rgba8 a, Rgba8 b, float t) {
    return {lerp_channel(a.r, b.r, t), lerp_channel(a.g, b.g, t), lerp_channel(a.b, b.b, t),
            lerp_channel(a.a, b.a, t)};
}

struct Corners {
    Rect r;
    float top_r, bottom_r;

    // How far the outline stands in from the sides at height y.
    float inset(float y) const {
        // Circle arithmetic: with a radius of 2 the inset is 2 at the very top, about 0.27 one
        // point lower and 0 from two points on. The max keeps a rounding error from handing sqrt a
        // negative number.
        if (top_r > 0 && y < r.min.y + top_r) {
            const float dy = r.min.y + top_r - y;
            return top_r - std::sqrt(std::max(top_r * top_r - dy * dy, 0.0f));
        }
        if (bottom_r > 0 && y > r.max.y - bottom_r) {
            const float dy = y - (r.max.y - bottom_r);
            return bottom_r - std::sqrt(std::max(bottom_r * bottom_r - dy * dy, 0.0f));
        }
        return 0;
    }
    bool in_zone(float y) const { return y < r.min.y + top_r || y > r.max.y - bottom_r; }
};

std::vector<float> band_rows(const Corners& c, float y0, float y1) {
    std::vector<float> rows{y0};
    // Whole-point rows are needed just inside the curved zones; between them the sides are
    // straight and one band is enough. For a rectangle from y 10 to 30 with radii of 2, the range
    // 10 to 20 gives the rows 10, 11, 12 and 20.
    for (float y = std::floor(y0) + 1; y < y1; y += 1) {
        if (c.in_zone(y)) rows.push_back(y);
    }
    // The ends of the curves are rows too, so a straight side starts exactly where the arc stops,
    // even at a fractional y.
    for (float limit : {c.r.min.y + c.top_r, c.r.max.y - c.bottom_r}) {
        if (limit > y0 && limit < y1) rows.push_back(limit);
    }
    rows.push_back(y1);
    // The limits were appended out of order. They also coincide when the two radii together fill
    // the height, and a repeated row would make a band of no height.
    std::ranges::sort(rows);
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

}  // namespace

void add_rect_snapped(ShapeMesh& m, float ppp, Rect r, Rgba8 colour) {
    const float px = 1.0f / ppp;
    const float left = snap(r.min.x, ppp), top = snap(r.min.y, ppp);
    float right = snap(r.max.x, ppp), bottom = snap(r.max.y, ppp);
    // A thin rectangle may round to nothing: at one pixel per point, 10.6 to 11.2 snaps to 11 and
    // 11, and right becomes 12. An empty or reversed extent collapses to left instead and covers
    // no area.
    right = std::max(right, r.min.x < r.max.x ? left + px : left);
    bottom = std::max(bottom, r.min.y < r.max.y ? top + px : top);
    add_band(m, {left, top}, {right, top}, {left, bottom}, {right, bottom}, colour, colour);
}

void fill_rect_snapped(Painter& p, Rect r, Rgba8 colour) {
    auto m = std::make_shared<ShapeMesh>();
    add_rect_snapped(*m, p.ppp(), r, colour);
    p.mesh(std::move(m));
}

void paint_gradient_rect(Painter& p, Rect r, float top_radius, float bottom_radius,
                         std::span<const GradientStop> stops) {
    const float w = r.width(), h = r.height();
    // The negated comparisons turn away NaN sizes as well as zero and negative ones. The check on
    // stops must come before front() and back() are used.
    if (stops.empty() || !(w > 0) || !(h > 0)) return;
    const float r_max = std::min(w, h) / 2;
    const Corners c{r, std::clamp(top_radius, 0.0f, r_max), std::clamp(bottom_radius, 0.0f, r_max)};
    // Extra stops at 0 and 1 carry the first and last colours out to the edges, so the caller's
    // stops need not reach them.
    std::vector<GradientStop> all{{0, stops.front().colour}};
    for (const auto& s : stops) all.push_back({std::clamp(s.position, 0.0f, 1.0f), s.colour});
    all.push_back({1, stops.back().colour});
    auto m = std::make_shared<ShapeMesh>();
    for (std::size_t i = 0; i + 1 < all.size(); ++i) {
        const auto [p0, c0] = all[i];
        const auto [p1, c1] = all[i + 1];
        // Two stops at one position make a sharp change of colour and need no band; skipping them
        // also keeps the divisions below from dividing by zero.
        if (!(p0 < p1)) continue;
        const float y0 = r.min.y + p0 * h, y1 = r.min.y + p1 * h;
        const auto rows = band_rows(c, y0, y1);
        for (std::size_t k = 0; k + 1 < rows.size(); ++k) {
            const float ya = rows[k], yb = rows[k + 1];
            const float ia = c.inset(ya), ib = c.inset(yb);
            add_band(*m, {r.min.x + ia, ya}, {r.max.x - ia, ya}, {r.min.x + ib, yb}, {r.max.x - ib, yb},
                     lerp(c0, c1, (ya - y0) / (y1 - y0)), lerp(c0, c1, (yb - y0) / (y1 - y0)));
        }
    }
    p.mesh(std::move(m));
}

void paint_raised_face(Painter& p, Rect r, Rgba8 face) {
    using theme::mix_colours;
    const Rgba8 gloss = theme::theme_colour(theme::Role::Gloss);
    const GradientStop stops[] = {
        {0, mix_colours(face, gloss, 0.45f)}, {0.5f, mix_colours(face, gloss, 0.15f)}, {1, face}};
    paint_gradient_rect(p, r, 2, 2, stops);
    // The inner stroke sits one point in, so its radius is one less than the outer stroke's.
    p.rect_stroke(r.shrunk(1), Radii::all(1), Stroke{1, mix_colours(face, gloss, 0.6f)}, StrokeKind::Inside);
    p.rect_stroke(r, Radii::all(2), Stroke{1, theme::theme_colour(theme::Role::ScrollEdge)},
                  StrokeKind::Inside);
}

}  // namespace kzo::ui
