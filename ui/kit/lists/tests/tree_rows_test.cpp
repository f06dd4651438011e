// The tree rows' painters: the two arrows cover different areas and mirror under right-to-left layout,
// the part-ticked box's corners follow the theme's radius within 0 and 255 and its dash sits on a pixel
// centre.

#include "ui/kit/lists/tree_rows.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "ui/kit/mirror.hpp"

namespace kzo::ui {
namespace {

Rect bounds(const std::vector<Vec2>& points) {
    Rect r{points.front(), points.front()};
    for (const Vec2& p : points) {
        r.min.x = std::min(r.min.x, p.x);
        r.min.y = std::min(r.min.y, p.y);
        r.max.x = std::max(r.max.x, p.x);
        r.max.y = std::max(r.max.y, p.y);
    }
    return r;
}

Rect arrow_bounds(bool open, std::optional<std::pair<float, float>> span = {}) {
    ShapeList list;
    Painter p(list, BandOrder::Main, Rect{{0, 0}, {200, 200}});
    std::optional<MirrorScope> mirrored;
    if (span) mirrored.emplace(span->first, span->second, true);
    tree_arrow(p, 10, 20, open);
    const auto* convex = std::get_if<Shape::Convex>(&list.shapes.at(0).what);
    EXPECT_NE(convex, nullptr);
    return convex ? bounds(convex->points) : Rect{};
}

TEST(TreeRows, OpenAndClosedArrowsCoverTheirOwnAreasAndMirror) {
    EXPECT_EQ(arrow_bounds(true), (Rect{{10, 20}, {18, 25}})) << "open: 8 x 5 from (x, y)";
    EXPECT_EQ(arrow_bounds(false), (Rect{{12, 19}, {17, 28}})) << "closed: 5 x 9 from (x + 2, y - 1)";
    // Mirrored about 100: a closed arrow points left.
    EXPECT_EQ(arrow_bounds(false, std::pair{0.0f, 100.0f}), (Rect{{83, 19}, {88, 28}}));
}

TEST(TreeRows, ThePartTickedBoxKeepsItsRadiusWithinAByteAndItsDashOnAPixelCentre) {
    EXPECT_EQ(part_ticked_radius(300), 255);
    EXPECT_EQ(part_ticked_radius(-4), 0);
    EXPECT_EQ(part_ticked_radius(2.6f), 3);
    ShapeList list;
    Painter p(list, BandOrder::Main, Rect{{0, 0}, {200, 200}});
    part_ticked_box(p, 10, 20);
    ASSERT_EQ(list.shapes.size(), 2u);
    const auto* fill = std::get_if<Shape::RectFill>(&list.shapes[0].what);
    ASSERT_NE(fill, nullptr);
    const auto* dash = std::get_if<Shape::Polyline>(&list.shapes[1].what);
    ASSERT_NE(dash, nullptr);
    ASSERT_EQ(dash->points.size(), 2u);
    EXPECT_EQ(dash->points[0], (Vec2{13, 27.5f}));
    EXPECT_EQ(dash->points[1], (Vec2{20, 27.5f}));
}

}  // namespace
}  // namespace kzo::ui
