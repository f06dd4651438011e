/*
 * Works out where a secondary window goes, as pure geometry on rectangles in points. Only
 * monitors_in_points asks the platform; its list is what the other functions take, so one list
 * should serve a whole calculation. dialog_position centres the window on the main rectangle moved
 * by its cascade step, clamps it into a work area, then tests the result with shows_enough and
 * falls back to the middle of a monitor.
 */
#include "app/window/frames/dialog_placement.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/window/base/window_namespace.hpp"

namespace kzo::window {

namespace {

float overlap_area(const Rect& a, const Rect& b) {
    const float w = std::min(a.max.x, b.max.x) - std::max(a.min.x, b.min.x);
    const float h = std::min(a.max.y, b.max.y) - std::max(a.min.y, b.min.y);
    // Both extents are tested before multiplying: rectangles apart on both axes have two negative
    // extents, whose product would pass for an overlap.
    return w > 0 && h > 0 ? w * h : 0;
}

float squared_distance(const Rect& r, Vec2 p) {
    // An inverted rectangle counts as infinitely far, so a well-formed monitor beats it wherever
    // it is in the list.
    if (!(r.min.x <= r.max.x && r.min.y <= r.max.y)) return std::numeric_limits<float>::infinity();
    const float dx = std::max({r.min.x - p.x, 0.0f, p.x - r.max.x});
    const float dy = std::max({r.min.y - p.y, 0.0f, p.y - r.max.y});
    return dx * dx + dy * dy;
}

// Inside the work area; a window larger than it keeps its top left corner inside.
Vec2 clamp_into(const Rect& work, Vec2 at, Vec2 size) {
    // The upper bound is applied first and the lower one last, so the lower wins when they cross:
    // a 1200 pt window in a work area from 0 to 1000 gets min(at, -200), then max(0, -200) = 0.
    return {std::round(std::max(work.min.x, std::min(at.x, work.max.x - size.x))),
            std::round(std::max(work.min.y, std::min(at.y, work.max.y - size.y)))};
}

}  // namespace

bool shows_enough(Vec2 at, Vec2 size, std::span<const Monitor> monitors) {
    const Rect r = Rect::from_size(at, size);
    return std::ranges::any_of(monitors, [&](const Monitor& m) {
        const float w = std::min(r.max.x, m.area.max.x) - std::max(r.min.x, m.area.min.x);
        const float h = std::min(r.max.y, m.area.max.y) - std::max(r.min.y, m.area.min.y);
        return w >= std::min(size.x, 50.0f) && h >= std::min(size.y, 50.0f);
    });
}

std::optional<std::size_t> monitor_for_rect(const Rect& r, std::span<const Monitor> monitors) {
    std::optional<std::size_t> best;
    float best_area = 0;
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        const float a = overlap_area(r, monitors[i].area);
        if (a > best_area) best = i, best_area = a;
    }
    if (best) return best;
    const Vec2 centre{(r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2};
    float nearest = std::numeric_limits<float>::infinity();
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        const float d = squared_distance(monitors[i].area, centre);
        // The first monitor is taken even at infinite distance, so the result is empty only for an
        // empty list.
        if (!best || d < nearest) best = i, nearest = d;
    }
    return best;
}

namespace {

// How many 28 pt steps on from the centred place a window still fits in the work area around the main
// window; later ones start again from the centre, so a long run of windows never piles up on the edge.
int wrapped_cascade(const DialogPlacement& p, std::span<const Monitor> monitors) {
    if (p.cascade <= 0 || !p.main) return 0;
    const auto m = monitor_for_rect(*p.main, monitors);
    if (!m) return p.cascade;
    const Rect& work = monitors[*m].work_area;
    const Vec2 centred{(p.main->min.x + p.main->max.x) / 2 - p.size.x / 2,
                       (p.main->min.y + p.main->max.y) / 2 - p.size.y / 2};
    // Room is measured on the side the steps go to: left in right-to-left layouts, else right.
    const float room_x = p.rtl ? centred.x - work.min.x : work.max.x - (centred.x + p.size.x);
    const float room_y = work.max.y - (centred.y + p.size.y);
    // With 300 pt free sideways and 250 below, floor(250 / 28) = 8 steps fit, so cascade 8 stays 8
    // and 9 becomes 0. Negative room counts as 0, which keeps the divisor at 1 or more.
    const int fits = static_cast<int>(std::floor(std::max(0.0f, std::min(room_x, room_y)) / 28.0f));
    return p.cascade % (fits + 1);
}

}  // namespace

Vec2 dialog_position(const DialogPlacement& p, std::span<const Monitor> monitors) {
    Vec2 at = p.current;
    if (p.main) {
        const float step = 28.0f * static_cast<float>(wrapped_cascade(p, monitors));
        const Vec2 shift{p.rtl ? -step : step, step};
        const Rect shifted{p.main->min + shift, p.main->max + shift};
        at = {std::round((shifted.min.x + shifted.max.x) / 2 - p.size.x / 2),
              std::round((shifted.min.y + shifted.max.y) / 2 - p.size.y / 2)};
        if (const auto m = monitor_for_rect(shifted, monitors))
            at = clamp_into(monitors[*m].work_area, at, p.size);
    }
    if (monitors.empty() || shows_enough(at, p.size, monitors)) return at;
    // Index 0 is valid here, as an empty list has already returned.
    std::size_t home = 0;
    if (p.main)
        if (const auto m = monitor_for_rect(*p.main, monitors)) home = *m;
    const Rect& work = monitors[home].work_area;
    return clamp_into(
        work, {(work.min.x + work.max.x) / 2 - p.size.x / 2, (work.min.y + work.max.y) / 2 - p.size.y / 2},
        p.size);
}

std::vector<Monitor> monitors_in_points(Context& ctx) {
    std::vector<Monitor> out;
    for (const Monitor& m : ctx.platform().monitors()) {
        // A scale of 0 or less is left out, so it never becomes the divisor. With native_ppp 2 and
        // zoom 1.25, a side of 2560 becomes 1024 pt.
        const float ppp = m.native_ppp > 0 ? m.native_ppp * ctx.zoom() : ctx.zoom();
        out.push_back({m.area.scaled(1.0f / ppp), m.work_area.scaled(1.0f / ppp), m.native_ppp});
    }
    return out;
}

}  // namespace kzo::window
