#pragma once
// Points and rectangles in points (pt) or device pixels (px); which one is said where they are used.

#include <algorithm>
#include <cmath>

namespace kzo::ui {

struct Vec2 {
    float x = 0;
    float y = 0;

    friend Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
    friend Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
    friend Vec2 operator*(Vec2 a, float s) { return {a.x * s, a.y * s}; }
    friend bool operator==(Vec2, Vec2) = default;
};

struct Rect {
    Vec2 min;
    Vec2 max;

    static Rect from_size(Vec2 pos, Vec2 size) { return {pos, pos + size}; }
    float width() const { return max.x - min.x; }
    float height() const { return max.y - min.y; }
    Vec2 size() const { return {width(), height()}; }
    Vec2 centre() const { return {(min.x + max.x) / 2, (min.y + max.y) / 2}; }
    bool empty() const { return !(max.x > min.x && max.y > min.y); }
    // Half-open on the far edges, so two rectangles sharing an edge never both contain a point.
    bool contains(Vec2 p) const { return p.x >= min.x && p.y >= min.y && p.x < max.x && p.y < max.y; }
    Rect intersect(Rect o) const {
        return {{std::max(min.x, o.min.x), std::max(min.y, o.min.y)},
                {std::min(max.x, o.max.x), std::min(max.y, o.max.y)}};
    }
    Rect translated(Vec2 d) const { return {min + d, max + d}; }
    Rect shrunk(float d) const { return {{min.x + d, min.y + d}, {max.x - d, max.y - d}}; }
    Rect scaled(float s) const { return {min * s, max * s}; }
    friend bool operator==(Rect, Rect) = default;
};

// Whole device pixels covered by a rectangle given in points: each edge rounds to the nearest pixel edge, so
// 10.1..20.3 pt at 1.25 ppp covers px 13..25.
inline Rect snap_to_pixels(Rect r, float ppp) {
    return {{std::round(r.min.x * ppp), std::round(r.min.y * ppp)},
            {std::round(r.max.x * ppp), std::round(r.max.y * ppp)}};
}

// The same pixels, given back in points: for outlines that must sit on the pixels a crisp fill covers.
inline Rect snap_in_points(Rect r, float ppp) {
    return snap_to_pixels(r, ppp).scaled(1.0f / ppp);
}

}  // namespace kzo::ui
