/*
 * Checks which parts of a window must be drawn again between two frames. A scene is a function
 * that paints rectangles, mesh_of turns it into triangles, and changed_areas compares two such
 * meshes. Each case names the areas expected, as a list whose order counts. The comparison is made
 * in both directions, since a shape that vanishes needs the same redraw as one that appears.
 */
#include "ui/core/mesh_change.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "ui/core/painter.hpp"
#include "ui/core/tessellator.hpp"

namespace kzo::ui {
namespace {

using Scene = std::function<void(Painter&)>;

// Builds the mesh at one pixel per point on a surface of 200 by 100, so the numbers in the scenes
// and in the expected areas are in the same units.
Mesh mesh_of(const Scene& scene) {
    ShapeList list;
    list.ppp = 1;
    list.size = {200, 100};
    Painter p(list, BandOrder::Main, Rect{{0, 0}, list.size});
    scene(p);
    return tessellate(list, {Vec2{0.001f, 0.001f}});
}

constexpr Rgba8 kGrey = Rgba8::opaque(200, 200, 200), kBlue = Rgba8::opaque(0, 0, 200);

// A window's background, a row of three cells and a status strip; `middle` is the middle cell's.
Scene row(Rect middle, Rgba8 fill = kBlue) {
    // Captured by value, because the scene is run long after the arguments of this call are gone.
    return [=](Painter& p) {
        p.rect_crisp({{0, 0}, {200, 100}}, kGrey);
        p.rect_crisp({{10, 10}, {40, 20}}, kBlue);
        p.rect_crisp(middle, fill);
        p.rect_crisp({{150, 10}, {190, 20}}, kBlue);
        p.rect_crisp({{0, 90}, {200, 100}}, kBlack);
    };
}

// A list row's figure under the list's clip and the status strip's total under its own, `row_end` and
// `total_end` wide.
Scene clipped_row(float row_end, float total_end) {
    return [=](Painter& p) {
        p.rect_crisp({{0, 0}, {200, 100}}, kGrey);
        // The two painters share one shape list but not their clip. The list's ends at y 80, where
        // the status strip's begins.
        Painter list = p.clipped({{0, 0}, {200, 80}}), status = p.clipped({{0, 80}, {200, 100}});
        list.rect_crisp({{10, 10}, {40, 20}}, kBlue);
        list.rect_crisp({{60, 10}, {row_end, 20}}, kBlue);
        list.rect_crisp({{10, 40}, {190, 50}}, kBlue);
        status.rect_crisp({{60, 90}, {total_end, 100}}, kBlack);
    };
}

// Each expected area reaches one unit beyond the shape on every side: the cell from (60, 10) to
// (90, 20) gives (59, 9) to (91, 21). When a shape changes size, the area covers its old and its
// new bounds.
TEST(ChangedArea, OnlyTheTrianglesThatDifferBoundTheRedraw) {
    const Rect cell{{60, 10}, {90, 20}};
    struct Case {
        const char* what;
        Scene before, now;
        std::vector<Rect> areas;
    };
    const Case cases[] = {
        {"nothing changed", row(cell), row(cell), {}},
        {"a cell's colour", row(cell), row(cell, kBlack), {{{59, 9}, {91, 21}}}},
        {"a cell grows: its old and new bounds",
         row(cell),
         row({{60, 10}, {120, 20}}),
         {{{59, 9}, {121, 21}}}},
        {"a cell gone",
         row(cell),
         [](Painter& p) {
             p.rect_crisp({{0, 0}, {200, 100}}, kGrey);
             p.rect_crisp({{10, 10}, {40, 20}}, kBlue);
             p.rect_crisp({{150, 10}, {190, 20}}, kBlue);
             p.rect_crisp({{0, 90}, {200, 100}}, kBlack);
         },
         {{{59, 9}, {91, 21}}}},
        {"a change under a clip shows only inside it",
         row(cell),
         [](Painter& p) {
             row({{60, 10}, {90, 20}})(p);
             // The black bar is 200 wide but the clip lets only x 70 to 80 through, so the area is
             // (69, 39) to (81, 61) and not the full width.
             p.clipped({{70, 0}, {80, 100}}).rect_crisp({{0, 40}, {200, 60}}, kBlack);
         },
         {{{69, 39}, {81, 61}}}},
        {"two shapes drawn in the other order",
         row(cell),
         [](Painter& p) {
             // The same rectangles as row() with the first two cells swapped. The result looks
             // alike, but the triangles differ in order, so the area spans both cells, from x 9 to
             // 91.
             p.rect_crisp({{0, 0}, {200, 100}}, kGrey);
             p.rect_crisp({{60, 10}, {90, 20}}, kBlue);
             p.rect_crisp({{10, 10}, {40, 20}}, kBlue);
             p.rect_crisp({{150, 10}, {190, 20}}, kBlue);
             p.rect_crisp({{0, 90}, {200, 100}}, kBlack);
         },
         {{{9, 9}, {91, 21}}}},
        {"a row and the status strip, each under its own clip: two areas",
         clipped_row(80, 120),
         clipped_row(85, 130),
         {{{59, 9}, {86, 21}}, {{59, 89}, {131, 101}}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(changed_areas(mesh_of(c.before), mesh_of(c.now)), c.areas) << c.what;
        // Swapping the two meshes must give the same areas in the same order.
        EXPECT_EQ(changed_areas(mesh_of(c.now), mesh_of(c.before)), c.areas) << c.what << ", backwards";
    }
}

// A bar at the top and a figure at the bottom of one command, the rows between them kept: a progress
// window's bar and its segment map.
Scene bar_and_figure(float bar_end, float figure_end) {
    return [=](Painter& p) {
        p.rect_crisp({{0, 0}, {200, 100}}, kGrey);
        p.rect_crisp({{10, 5}, {bar_end, 10}}, kBlue);
        // Draws six rows, with tops from 20 to 70, that stay the same and so separate the two
        // changes.
        for (float y = 20; y < 80; y += 10) p.rect_crisp({{10, y}, {190, y + 5}}, kBlack);
        p.rect_crisp({{10, 85}, {figure_end, 90}}, kBlue);
    };
}

// One rectangle around both changes would run from (9, 4) to (164, 91) and take in all six rows.
// The bar growing from 150 to 152 and the figure from 160 to 163 must give two strips instead.
TEST(ChangedArea, ShapesThatChangeFarApartAreDrawnAgainAloneNotTheRowsBetweenThem) {
    struct Case {
        const char* what;
        Scene before, now;
        std::vector<Rect> areas;
    };
    const Case cases[] = {
        {"the bar and the figure grow: two thin areas",
         bar_and_figure(150, 160),
         bar_and_figure(152, 163),
         {{{9, 4}, {153, 11}}, {{9, 84}, {164, 91}}}},
        {"only the figure grows", bar_and_figure(150, 160), bar_and_figure(150, 163), {{{9, 84}, {164, 91}}}},
        {"a row between them changes too: three areas",
         bar_and_figure(150, 160),
         [](Painter& p) {
             p.rect_crisp({{0, 0}, {200, 100}}, kGrey);
             p.rect_crisp({{10, 5}, {152, 10}}, kBlue);
             // Only the row at y 50 is shortened, from 190 to 150. Its area still reaches x 191,
             // since the old bounds have to be redrawn as well.
             for (float y = 20; y < 80; y += 10)
                 p.rect_crisp({{10, y}, {y == 50 ? 150.0f : 190.0f, y + 5}}, kBlack);
             p.rect_crisp({{10, 85}, {163, 90}}, kBlue);
         },
         {{{9, 4}, {153, 11}}, {{9, 49}, {191, 56}}, {{9, 84}, {164, 91}}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(changed_areas(mesh_of(c.before), mesh_of(c.now)), c.areas) << c.what;
        EXPECT_EQ(changed_areas(mesh_of(c.now), mesh_of(c.before)), c.areas) << c.what << ", backwards";
    }
}

TEST(ChangedArea, AMeshAgainstNothingIsAllOfIt) {
    const Mesh drawn = mesh_of(row({{60, 10}, {90, 20}}));
    // With nothing to compare against, the background sets the bounds, and the one-unit margin
    // takes them past the window's edges to -1 and to 201 by 101.
    const std::vector<Rect> all{{{-1, -1}, {201, 101}}};
    EXPECT_EQ(changed_areas(Mesh{}, drawn), all);
    EXPECT_EQ(changed_areas(drawn, Mesh{}), all);
}

}  // namespace
}  // namespace kzo::ui
