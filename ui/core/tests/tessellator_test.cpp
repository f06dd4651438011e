/*
 * Checks the way from painter calls to triangles: shapes are recorded in points into a ShapeList,
 * and tessellate turns that list into vertices, indices and draw commands in pixels. The Fixture
 * holds one list, hands out painters that add to it and builds a new mesh on request. Most tests
 * look at vertex positions and colours, as a vertex of full colour marks the solid part of a shape
 * and one of zero colour the end of its soft edge. Others read the text dump or the list itself,
 * before any triangles exist.
 */
#include "ui/core/tessellator.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "ui/core/painter.hpp"

namespace kzo::ui {
namespace {

// Not zero on purpose of comparison: the mesh tests give their vertices {} as texture coordinates,
// so a replaced coordinate can be told from one passed through.
constexpr Vec2 kWhiteUv{0.001f, 0.001f};

// One shape list with its scale and its window size in points. Both must be set before a painter
// is made, since the painter's first clip is taken from size.
struct Fixture {
    ShapeList list;
    explicit Fixture(float ppp = 1, Vec2 size = {100, 100}) {
        list.ppp = ppp;
        list.size = size;
    }
    // Each call makes a new painter on the same list, so shapes from several calls add up in the
    // order of the calls.
    Painter painter(BandOrder band = BandOrder::Main) { return Painter(list, band, Rect{{0, 0}, list.size}); }
    // Tessellates the list as it stands now; a mesh taken earlier does not follow shapes added
    // later.
    Mesh mesh() const { return tessellate(list, {kWhiteUv}); }
};

// The packed colour keeps alpha in its top byte.
std::uint8_t alpha(const Vertex& v) {
    return static_cast<std::uint8_t>(v.colour >> 24);
}

TEST(Snapping, EdgesGoToTheNearestPixelEdge) {
    struct Case {
        Rect pt;
        float ppp;
        Rect px;
    };
    // In the first case 10.1 × 1.25 = 12.625 goes to 13 and 20.3 × 1.25 = 25.375 to 25. In the
    // last, -1.3 × 2 = -2.6 goes to -3, and -0.4 to a negative zero, which compares equal to 0.
    const Case cases[] = {
        {{{10.1f, 0}, {20.3f, 1}}, 1.25f, {{13, 0}, {25, 1}}},
        {{{10.1f, 0}, {20.3f, 1}}, 1.0f, {{10, 0}, {20, 1}}},
        {{{10.4f, 0.6f}, {10.6f, 1.4f}}, 1.0f, {{10, 1}, {11, 1}}},  // may come out empty
        {{{-1.3f, -0.2f}, {2.5f, 2.5f}}, 2.0f, {{-3, -0}, {5, 5}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(snap_to_pixels(c.pt, c.ppp), c.px) << c.pt.min.x << ".." << c.pt.max.x << " @" << c.ppp;
    }
}

TEST(Tessellator, CrispRectIsTwoTrianglesOnWholePixels) {
    Fixture f(1.25f);
    // The top edge falls exactly between two pixels, 2.0 × 1.25 = 2.5, and is expected at 3; the
    // bottom one, 6.1 × 1.25 = 7.625, goes to 8.
    f.painter().rect_crisp({{10.1f, 2.0f}, {20.3f, 6.1f}}, Rgba8{1, 2, 3, 4});
    const Mesh m = f.mesh();
    ASSERT_EQ(m.vertices.size(), 4u);
    ASSERT_EQ(m.indices.size(), 6u);
    ASSERT_EQ(m.commands.size(), 1u);
    for (const auto& v : m.vertices) {
        EXPECT_TRUE(v.pos.x == 13 || v.pos.x == 25) << v.pos.x;
        EXPECT_TRUE(v.pos.y == 3 || v.pos.y == 8) << v.pos.y;
        EXPECT_EQ(v.colour, (Rgba8{1, 2, 3, 4}.packed())) << "premultiplied colours pass unchanged";
        EXPECT_EQ(v.uv, kWhiteUv);
    }
}

TEST(Tessellator, AdditiveColourKeepsZeroAlpha) {
    Fixture f;
    // With premultiplied colours the backdrop is scaled by one minus alpha and the colour is
    // added, so alpha 0 leaves the backdrop whole and adds 5 to each channel. Dropping shapes by
    // alpha alone would lose this one.
    f.painter().rect_crisp({{0, 0}, {4, 4}}, Rgba8{5, 5, 5, 0});
    const Mesh m = f.mesh();
    ASSERT_FALSE(m.vertices.empty()) << "a colour with zero alpha still adds light";
    EXPECT_EQ(m.vertices[0].colour, (Rgba8{5, 5, 5, 0}.packed()));
}

TEST(Tessellator, FeatherIsCentredOnTheEdge) {
    Fixture f;
    f.painter().rect({{10, 10}, {20, 20}}, {}, kBlack);
    const Mesh m = f.mesh();
    ASSERT_FALSE(m.vertices.empty());
    // The feather is one pixel wide, half on either side: the edge at 10 has full colour at 10.5
    // and none at 9.5, the edge at 20 has them at 19.5 and 20.5.
    for (const auto& v : m.vertices) {
        if (alpha(v) == 255) {
            EXPECT_TRUE(v.pos.x == 10.5f || v.pos.x == 19.5f) << v.pos.x;
        } else {
            EXPECT_EQ(alpha(v), 0);
            EXPECT_TRUE(v.pos.x == 9.5f || v.pos.x == 20.5f) << v.pos.x;
        }
    }
}

TEST(Tessellator, InsideStrokeCoversOnlyPixelsInsideTheEdges) {
    for (float ppp : {1.0f, 1.25f, 2.0f}) {
        for (float width : {0.5f, 1.0f, 2.0f}) {
            for (std::uint8_t radius : {std::uint8_t{0}, std::uint8_t{4}}) {
                Fixture f(ppp);
                const Rect r{{10, 10}, {30, 24}};
                f.painter().rect_stroke(r, Radii::all(radius), Stroke{width, kBlack}, StrokeKind::Inside);
                // The bounds are scaled but not snapped: at 1.25 they are (12.5, 12.5)-(37.5, 30),
                // so the stroke is also tested on edges that fall between pixels.
                const Rect px = r.scaled(ppp);
                // The loop binds to a data member of the returned Mesh, which keeps the whole
                // temporary alive until the loop ends. An accessor returning a reference would not
                // give that guarantee.
                for (const auto& v : f.mesh().vertices) {
                    // Transparent fringe vertices sit half a pixel outside; nothing with coverage does.
                    const float slack = alpha(v) == 0 ? 0.5001f : 0.0001f;
                    EXPECT_GE(v.pos.x, px.min.x - slack);
                    EXPECT_LE(v.pos.x, px.max.x + slack);
                    EXPECT_GE(v.pos.y, px.min.y - slack);
                    EXPECT_LE(v.pos.y, px.max.y + slack);
                }
            }
        }
    }
}

TEST(Tessellator, OutsideStrokeLiesOutside) {
    Fixture f;
    const Rect r{{10, 10}, {30, 30}};
    f.painter().rect_stroke(r, {}, Stroke{2, kBlack}, StrokeKind::Outside);
    for (const auto& v : f.mesh().vertices) {
        if (alpha(v) == 0) continue;
        // The small margin lets vertices lie on the edge itself, where the stroke's inner side
        // runs.
        const bool inside =
            v.pos.x > 10.0001f && v.pos.x < 29.9999f && v.pos.y > 10.0001f && v.pos.y < 29.9999f;
        EXPECT_FALSE(inside) << v.pos.x << "," << v.pos.y;
    }
}

TEST(Tessellator, ThinStrokeLowersCoverageInsteadOfVanishing) {
    Fixture f;
    const std::array<Vec2, 2> line{Vec2{0, 5}, Vec2{50, 5}};
    f.painter().polyline(line, Stroke{0.5f, kBlack});
    std::uint8_t most = 0;
    for (const auto& v : f.mesh().vertices) most = std::max(most, alpha(v));
    // A line half a pixel wide covers half a pixel, so its strongest alpha is 255 × 0.5 = 127.5,
    // rounded to 128.
    EXPECT_EQ(most, 128);
}

TEST(Tessellator, HugeRadiiAreClampedToTheRect) {
    Fixture f;
    // The rectangle is 10 × 6, so no corner radius above 3 fits; arcs drawn with 255 would throw
    // vertices far outside the bounds below.
    f.painter().rect({{10, 10}, {20, 16}}, Radii::all(255), kBlack);
    for (const auto& v : f.mesh().vertices) {
        EXPECT_GE(v.pos.x, 9.45f);  // the feather, and the miters of the arc chords
        EXPECT_LE(v.pos.x, 20.55f);
        EXPECT_GE(v.pos.y, 9.45f);
        EXPECT_LE(v.pos.y, 16.55f);
    }
}

TEST(Tessellator, CommandsBatchByClipAndTextureAndBandsOrderTheDrawing) {
    Fixture f;
    Painter p = f.painter();
    // Painted first but in a higher band, to show that the band and not the order of the calls
    // decides what is drawn last.
    p.in_band(BandOrder::Foreground).rect_crisp({{0, 0}, {5, 5}}, Rgba8{9, 9, 9, 255});
    p.rect_crisp({{0, 0}, {10, 10}}, kBlack);
    p.rect_crisp({{10, 0}, {20, 10}}, kBlack);  // same clip: same command
    p.clipped({{0, 0}, {50, 50}}).rect_crisp({{0, 0}, {10, 10}}, kBlack);
    p.image(TextureId{3}, {{0, 0}, {8, 8}}, {{0, 0}, {1, 1}}, kWhite);
    p.clipped({{200, 200}, {300, 300}}).rect_crisp({{0, 0}, {10, 10}}, kBlack);  // outside the window
    const Mesh m = f.mesh();
    // The two black rectangles share a command of 2 × 6 = 12 indices; the narrower clip, the
    // image's texture and the foreground rectangle each start another. The rectangle clipped to a
    // place outside the window adds none.
    ASSERT_EQ(m.commands.size(), 4u);
    EXPECT_EQ(m.commands[0].index_count, 12u);
    EXPECT_EQ(m.commands[1].clip, (Rect{{0, 0}, {50, 50}}));
    EXPECT_EQ(m.commands[2].texture, TextureId{3});
    // The foreground rectangle was painted first and is drawn last.
    EXPECT_EQ(m.commands[3].index_count, 6u);
    // index_offset counts into the indices, which in turn name the vertex, hence the two steps.
    EXPECT_EQ(m.vertices[m.indices[m.commands[3].index_offset]].colour, (Rgba8{9, 9, 9, 255}.packed()));
}

TEST(Tessellator, MeshShapeScalesAndSkipsBadIndices) {
    Fixture f(2);
    auto mesh = std::make_shared<ShapeMesh>();
    mesh->vertices = {Vertex{{0, 0}, {}, kBlack.packed()}, Vertex{{10, 0}, {}, kWhite.packed()},
                      Vertex{{0, 10}, {}, kBlack.packed()}};
    // The second triangle names vertex 7 of a mesh of three, so it is dropped whole and its valid
    // indices 0 and 1 go with it.
    mesh->indices = {0, 1, 2, 0, 1, 7};
    f.painter().mesh(mesh);
    const Mesh m = f.mesh();
    ASSERT_EQ(m.indices.size(), 3u);
    // Mesh vertices are given in points: at 2 pixels per point (10, 0) becomes (20, 0).
    EXPECT_EQ(m.vertices[1].pos, (Vec2{20, 0}));
    EXPECT_EQ(m.vertices[1].colour, kWhite.packed());
    EXPECT_EQ(m.vertices[1].uv, kWhiteUv) << "an untextured mesh samples the white texel";
}

// Meshes that follow other shapes and each other point at their own vertices, whatever room was asked
// for beforehand; a bad index drops its triangle, a trailing pair of indices is no triangle.
TEST(Tessellator, MeshesAfterOtherShapesIndexTheirOwnVertices) {
    // x moves the triangle sideways, so a vertex position tells which of the meshes it came from.
    // Only the third corner is white.
    const auto triangle_mesh = [](float x, std::vector<std::uint32_t> indices) {
        auto m = std::make_shared<ShapeMesh>();
        m->vertices = {Vertex{{x, 0}, {}, kBlack.packed()}, Vertex{{x + 5, 0}, {}, kBlack.packed()},
                       Vertex{{x, 5}, {}, kWhite.packed()}};
        m->indices = std::move(indices);
        return m;
    };
    // The hints ask for no room, for too little and for far more than needed; none of them may
    // alter the result.
    for (const std::size_t hint : {std::size_t{0}, std::size_t{2}, std::size_t{100000}}) {
        SCOPED_TRACE(hint);
        Fixture f;
        f.painter().rect(Rect{{1, 1}, {9, 9}}, Radii::all(2), kBlack);
        f.painter().mesh(triangle_mesh(20, {0, 1, 2, 2, 1, 9}));
        f.painter().mesh(triangle_mesh(40, {2, 1, 0, 0, 1}));
        const Mesh m = tessellate(f.list, {kWhiteUv, hint, hint});
        const std::size_t n = m.vertices.size();
        ASSERT_GE(n, 6u);
        ASSERT_GE(m.indices.size(), 6u);
        // Checked before the lookups below, which subscript the vertices by these indices.
        for (const std::uint32_t i : m.indices) ASSERT_LT(i, n);
        // Six indices remain from the two meshes: 0, 1, 2 of the one at 20, then 2, 1, 0 of the
        // one at 40. So the sixth from the end is (20, 0) and the third from the end, vertex 2 of
        // the later mesh, is (40, 5).
        const std::size_t last = m.indices.size();
        // The two meshes' triangles come last, each over its own three vertices.
        EXPECT_EQ(m.vertices[m.indices[last - 6]].pos, (Vec2{20, 0}));
        EXPECT_EQ(m.vertices[m.indices[last - 4]].pos, (Vec2{20, 5}));
        EXPECT_EQ(m.vertices[m.indices[last - 3]].pos, (Vec2{40, 5}));
        EXPECT_EQ(m.vertices[m.indices[last - 1]].pos, (Vec2{40, 0}));
        std::uint32_t counted = 0;
        for (const DrawCommand& c : m.commands) counted += c.index_count;
        EXPECT_EQ(counted, last) << "the commands draw every index kept";
        EXPECT_TRUE(m.same_as(tessellate(f.list, {kWhiteUv}))) << "the room asked for changes nothing";
    }
}

TEST(Tessellator, SameShapesSameMesh) {
    Fixture a, b;
    a.painter().rect({{1, 1}, {9, 9}}, Radii::all(2), kBlack);
    b.painter().rect({{1, 1}, {9, 9}}, Radii::all(2), kBlack);
    EXPECT_TRUE(a.mesh().same_as(b.mesh()));
    // One more shape in b alone is enough to make the meshes differ.
    b.painter().rect_crisp({{1, 1}, {2, 2}}, kBlack);
    EXPECT_FALSE(a.mesh().same_as(b.mesh()));
    // Same vertices and indices, another texture or clip: other pixels.
    Mesh c = a.mesh();
    ASSERT_FALSE(c.commands.empty());
    c.commands.back().clip = Rect{{0, 0}, {3, 3}};
    EXPECT_FALSE(a.mesh().same_as(c));
    EXPECT_TRUE(Mesh{}.same_as(Mesh{}));
}

TEST(ShapeDump, OneLinePerShapeInPixels) {
    Fixture f(2);
    Painter p = f.painter();
    // At 2 pixels per point 1.2 becomes 2.4 and is printed snapped as 2; the right edge at 3
    // becomes 6.
    p.rect_crisp({{1.2f, 0}, {3, 4}}, Rgba8{0xf0, 0xf0, 0xf0, 0xff});
    p.circle({5, 5}, 2, kBlack, Stroke{1, kWhite});
    // The stroke width is printed scaled, 2 for 1, while the radii appear as they were given.
    p.clipped({{0, 0}, {10, 10}})
        .in_band(BandOrder::Tooltip)
        .rect_stroke({{1, 1}, {4, 4}}, Radii{1, 2, 3, 4}, Stroke{1, kBlack});
    EXPECT_EQ(f.list.dump(),
              "rect_crisp px(2,0)-(6,8) #f0f0f0ff band=Main clip=(0,0)-(200,200)\n"
              "circle px(10,10) r=4 #000000ff stroke width=2 #ffffffff band=Main clip=(0,0)-(200,200)\n"
              "rect_stroke px(2,2)-(8,8) radii=(1,2,3,4) width=2 #000000ff inside band=Tooltip "
              "clip=(0,0)-(20,20)\n");
}

TEST(Painter, EmptyAndInvisibleShapesAreNotRecorded) {
    Fixture f;
    Painter p = f.painter();
    // No width: both x edges are at 5.
    p.rect_crisp({{5, 5}, {5, 9}}, kBlack);
    // Left out because the colour adds nothing at all; alpha 0 alone is no reason, as the additive
    // colour test shows.
    p.rect({{0, 0}, {4, 4}}, {}, kTransparent);
    p.rect_stroke({{0, 0}, {4, 4}}, {}, Stroke{0, kBlack});
    // This clip ends before it begins, so no part of the rectangle could show through it.
    p.clipped({{50, 50}, {40, 40}}).rect_crisp({{0, 0}, {4, 4}}, kBlack);
    const std::array<Vec2, 2> two{Vec2{0, 0}, Vec2{1, 1}};
    // Two points enclose no area.
    p.convex(two, kBlack);
    EXPECT_TRUE(f.list.shapes.empty());
}

TEST(Tessellator, RoundedImageKeepsItsTextureCoordinatesWhereverItTurns) {
    const Rect dst{{10, 10}, {30, 30}};
    const Rgba8 tint{200, 200, 200, 200};
    // No turn, a quarter turn and an odd angle, at which no side stays parallel to an axis.
    for (float rotation : {0.0f, 1.5707964f, 0.3f}) {
        SCOPED_TRACE(rotation);
        Fixture f;
        f.painter().image(TextureId{7}, dst, Rect{{0, 0}, {1, 1}}, tint, rotation, Radii::all(4));
        const Mesh m = f.mesh();
        ASSERT_EQ(m.commands.size(), 1u);
        EXPECT_EQ(m.commands[0].texture, TextureId{7});
        // Four inner and four outer points would do for a feathered square; rounded corners need
        // more.
        ASSERT_GT(m.vertices.size(), 8u);
        // Starts inside out, so that the first vertex replaces both corners.
        Rect inner{{1e9f, 1e9f}, {-1e9f, -1e9f}};
        for (const auto& v : m.vertices) {
            // Turned back about the centre, the place gives the texture coordinate.
            const Vec2 d = v.pos - Vec2{20, 20};
            const Vec2 back{20 + d.x * std::cos(rotation) + d.y * std::sin(rotation),
                            20 - d.x * std::sin(rotation) + d.y * std::cos(rotation)};
            // The image is 20 wide from x = 10. Points outside it go on along the same line and
            // are not held at 0: a feather vertex at 9.5 must have u = -0.025.
            EXPECT_NEAR(v.uv.x, (back.x - 10) / 20, 1e-4);
            EXPECT_NEAR(v.uv.y, (back.y - 10) / 20, 1e-4);
            ASSERT_TRUE(v.colour == tint.packed() || v.colour == 0);
            // Only without a turn are the sides of this box the sides of the image.
            if (v.colour != 0 && rotation == 0) {
                inner = Rect{{std::min(inner.min.x, v.pos.x), std::min(inner.min.y, v.pos.y)},
                             {std::max(inner.max.x, v.pos.x), std::max(inner.max.y, v.pos.y)}};
            }
        }
        if (rotation == 0) {
            EXPECT_NEAR(inner.min.x, 10.5f, 1e-3) << "the feather is centred on the edge";
            EXPECT_NEAR(inner.max.y, 29.5f, 1e-3);
        }
    }
    Fixture square;
    square.painter().image(TextureId{7}, dst, Rect{{0, 0}, {1, 1}}, tint);
    // The count must be taken before the next image joins the same list.
    EXPECT_EQ(square.mesh().vertices.size(), 4u) << "square corners: one quad, no feather";
    square.painter().image(TextureId{7}, dst, Rect{{0, 0}, {1, 1}}, tint, 0, Radii{2, 0, 0, 3});
    EXPECT_NE(square.list.dump().find("image texture=7 px(10,10)-(30,30) tint=#c8c8c8c8 radii=(2,0,0,3)"),
              std::string::npos)
        << square.list.dump();
}

TEST(SoftRect, FadesAcrossTheBlurCentredOnTheEdge) {
    struct Case {
        Rect pt;
        float radius, blur, ppp;
        Rect solid_px;  // where the full colour reaches
        Rect outer_px;  // where the fade ends
    };
    // In the first case the blur of 8 reaches 4 to either side, so the left edge at 10 gives 14
    // and 6. In the second the edge is at 12.5 px and the blur is 4 × 1.25 = 5 px, which gives 15
    // and 10. In the last, 30 is cut to the height of 10, so 5 on either side leaves the solid
    // part no height.
    const Case cases[] = {
        {{{10, 10}, {50, 30}}, 0, 8, 1, {{14, 14}, {46, 26}}, {{6, 6}, {54, 34}}},
        {{{10, 10}, {50, 30}}, 6, 4, 1.25f, {{15, 15}, {60, 35}}, {{10, 10}, {65, 40}}},
        // No blur at all: the one-pixel feather of every smoothed edge.
        {{{10, 10}, {50, 30}}, 3, 0, 1, {{10.5f, 10.5f}, {49.5f, 29.5f}}, {{9.5f, 9.5f}, {50.5f, 30.5f}}},
        // A blur wider than the rectangle is kept to its smaller side: full colour only on the middle line.
        {{{0, 0}, {40, 10}}, 0, 30, 1, {{5, 5}, {35, 5}}, {{-5, -5}, {45, 15}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.blur) + " @" + std::to_string(c.ppp));
        Fixture f(c.ppp);
        const Rgba8 glow{0, 40, 80, 128};
        f.painter().soft_rect(c.pt, c.radius, c.blur, glow);
        const Mesh m = f.mesh();
        ASSERT_FALSE(m.vertices.empty());
        // Both boxes start inside out and grow with the vertices; a box that received none would
        // keep its huge values and fail the comparison.
        Rect solid{{1e9f, 1e9f}, {-1e9f, -1e9f}}, outer = solid;
        for (const auto& v : m.vertices) {
            ASSERT_TRUE(v.colour == glow.packed() || v.colour == 0) << "full colour inside, nothing outside";
            // The colour alone decides which box a vertex widens: zero marks the outer end of the
            // fade, the full glow its inner end.
            Rect& box = v.colour == 0 ? outer : solid;
            box = Rect{{std::min(box.min.x, v.pos.x), std::min(box.min.y, v.pos.y)},
                       {std::max(box.max.x, v.pos.x), std::max(box.max.y, v.pos.y)}};
        }
        for (auto [got, want] : {std::pair{solid, c.solid_px}, std::pair{outer, c.outer_px}}) {
            EXPECT_NEAR(got.min.x, want.min.x, 1e-3);
            EXPECT_NEAR(got.min.y, want.min.y, 1e-3);
            EXPECT_NEAR(got.max.x, want.max.x, 1e-3);
            EXPECT_NEAR(got.max.y, want.max.y, 1e-3);
        }
        EXPECT_EQ(m.vertices.size() % 2, 0u) << "inner and outer points pair up";
    }
}

TEST(SoftRect, ShapeDumpNamesItsBlurAndRadiusInPixels) {
    Fixture f(1.25f);
    // At 1.25 pixels per point the radius 4 becomes 5 and the blur 6 becomes 7.5, which is printed
    // unrounded; the clip is the 100 pt window, 125 px wide.
    f.painter(BandOrder::Background).soft_rect({{8, 4}, {48, 24}}, 4, 6, Rgba8{0, 0, 0, 96});
    f.painter().soft_rect({{0, 0}, {10, 10}}, 2, 3, kTransparent);  // invisible: not recorded
    f.painter().soft_rect({{5, 5}, {5, 9}}, 2, 3, kBlack);          // empty: not recorded
    EXPECT_EQ(f.list.dump(),
              "soft_rect px(10,5)-(60,30) r=5 blur=7.5 #00000060 band=Background clip=(0,0)-(125,125)\n");
}

}  // namespace
}  // namespace kzo::ui
