// Snapped fills land on device pixels; gradients band where their corners curve and nowhere else.

#include "ui/kit/snapped.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "ui/kit/tests/kit_fixtures.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::ui {
namespace {

using kit_testing::shapes_of;
using testing::Harness;

const ShapeMesh& only_mesh(Harness& h) {
    static std::shared_ptr<const ShapeMesh> keep;
    const auto meshes = shapes_of<Shape::MeshS>(h.ctx());
    EXPECT_EQ(meshes.size(), 1u);
    keep = meshes.at(0).mesh;
    return *keep;
}

TEST(FillRectSnapped, EdgesGoToDevicePixelsKeepingOne) {
    struct Case {
        float ppp;
        Rect in;
        Rect out;  // pt
    } cases[] = {
        {1, {{10.2f, 5.4f}, {10.4f, 5.6f}}, {{10, 5}, {11, 6}}},         // narrower than a pixel: still one
        {1.25f, {{10.1f, 0}, {20.3f, 2}}, {{10.4f, 0}, {20.0f, 2.4f}}},  // px 13..25 across
        {1, {{5, 5}, {5, 8}}, {{5, 5}, {5, 8}}},                         // left = right: nothing across
        {2, {{3.2f, 1}, {3.3f, 1}}, {{3.0f, 1}, {3.5f, 1}}},
    };
    for (const auto& c : cases) {
        Harness h({.native_ppp = c.ppp, .gpu = false});
        h.run([&](Ui& ui) {
            Painter p = ui.painter();
            fill_rect_snapped(p, c.in, kBlack);
        });
        const ShapeMesh& m = only_mesh(h);
        ASSERT_EQ(m.vertices.size(), 4u);
        EXPECT_EQ(m.indices, (std::vector<std::uint32_t>{0, 1, 2, 1, 3, 2}));
        EXPECT_NEAR(m.vertices[0].pos.x, c.out.min.x, 1e-4) << c.ppp;
        EXPECT_NEAR(m.vertices[0].pos.y, c.out.min.y, 1e-4) << c.ppp;
        EXPECT_NEAR(m.vertices[3].pos.x, c.out.max.x, 1e-4) << c.ppp;
        EXPECT_NEAR(m.vertices[3].pos.y, c.out.max.y, 1e-4) << c.ppp;
    }
}

struct Band {
    float y0, y1, left0, right0, left1, right1;
    Rgba8 top, bottom;
};

std::vector<Band> bands(const ShapeMesh& m) {
    std::vector<Band> out;
    auto colour = [](std::uint32_t c) {
        return Rgba8{static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8),
                     static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 24)};
    };
    for (std::size_t i = 0; i + 3 < m.vertices.size(); i += 4) {
        const auto& v = m.vertices;
        out.push_back({v[i].pos.y, v[i + 2].pos.y, v[i].pos.x, v[i + 1].pos.x, v[i + 2].pos.x, v[i + 3].pos.x,
                       colour(v[i].colour), colour(v[i + 2].colour)});
    }
    return out;
}

std::vector<Band> gradient(Rect r, float top, float bottom, std::vector<GradientStop> stops) {
    Harness h({.gpu = false});
    h.run([&](Ui& ui) {
        Painter p = ui.painter();
        paint_gradient_rect(p, r, top, bottom, stops);
    });
    const auto meshes = shapes_of<Shape::MeshS>(h.ctx());
    return meshes.empty() ? std::vector<Band>{} : bands(*meshes[0].mesh);
}

TEST(PaintGradientRect, StopsAndCornersMakeTheBands) {
    const Rgba8 red = Rgba8::opaque(255, 0, 0), blue = Rgba8::opaque(0, 0, 255);
    // One stop: one band in that colour over the whole rectangle.
    auto one = gradient({{0, 0}, {40, 20}}, 0, 0, {{0.5f, red}});
    ASSERT_EQ(one.size(), 2u) << "(0, red) to (0.5, red), then (0.5, red) to (1, red)";
    for (const auto& b : one) EXPECT_TRUE(b.top == red && b.bottom == red);
    EXPECT_EQ(one.front().y0, 0);
    EXPECT_EQ(one.back().y1, 20);
    // Out of order: the decreasing pair draws nothing.
    auto wrong = gradient({{0, 0}, {40, 10}}, 0, 0, {{0.6f, red}, {0.3f, blue}});
    ASSERT_EQ(wrong.size(), 2u);
    EXPECT_EQ(wrong[0].y0, 0);
    EXPECT_EQ(wrong[0].y1, 6);
    EXPECT_EQ(wrong[1].y0, 3);
    EXPECT_EQ(wrong[1].top, blue);
    // Nothing without stops or without area.
    EXPECT_TRUE(gradient({{0, 0}, {40, 10}}, 0, 0, {}).empty());
    EXPECT_TRUE(gradient({{0, 0}, {0, 10}}, 0, 0, {{0, red}}).empty());
}

TEST(PaintGradientRect, RowColoursRoundAndCornersCurve) {
    // A top radius of 2 adds the rows 1 (in the corner) and 2 (its limit); the colour at row 1 is 25.5,
    // rounded to 26.
    auto g = gradient({{0, 0}, {20, 10}}, 2, 0, {{0, kBlack}, {1, kWhite}});
    ASSERT_EQ(g.size(), 3u);
    EXPECT_EQ(g[0].y1, 1);
    EXPECT_EQ(g[1].top.r, 26);
    EXPECT_EQ(g[2].y0, 2);
    EXPECT_EQ(g[2].y1, 10);
    EXPECT_FLOAT_EQ(g[0].left0, 2) << "the corner starts r in";
    EXPECT_FLOAT_EQ(g[2].left0, 0);
    // Radii beyond half the side become half of it: a 10 square is a disc, one band per point.
    auto disc = gradient({{0, 0}, {10, 10}}, 20, 20, {{0, kBlack}});
    ASSERT_EQ(disc.size(), 10u);
    EXPECT_FLOAT_EQ(disc[0].left0, 5);
    EXPECT_FLOAT_EQ(disc[0].right0, 5);
    EXPECT_FLOAT_EQ(disc[4].left1, 0);
    EXPECT_FLOAT_EQ(disc[9].right1, 5);
}

}  // namespace
}  // namespace kzo::ui
