// The renderer on Mesa's software rasteriser through EGL, without a display: exact pixels where the
// arithmetic is exact (crisp fills, premultiplied blending, clips, textures).

#include "ui/gl/renderer.hpp"

#include <cstdint>
#include <utility>

#include <gtest/gtest.h>

#include "testing/installed.hpp"
#include "ui/core/mesh_change.hpp"
#include "ui/core/painter.hpp"
#include "ui/core/tessellator.hpp"
#include "ui/gl/mesh_drawer.hpp"

namespace kzo::ui::gl {
namespace {

class RendererTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto r = Renderer::create_headless();
        if (!r) KZO_SKIP_MISSING() << "no OpenGL: " << r.error();
        renderer = std::move(*r);
        list.ppp = 1;
        list.size = {16, 16};
    }
    Painter painter() { return Painter(list, BandOrder::Main, Rect{{0, 0}, list.size}); }
    Image draw(Rgba8 clear, const std::map<TextureId, TextureEntry>& textures = {}) {
        const Mesh m = tessellate(list, {atlas.white_uv()});
        return renderer->render_to_image(m, 16, 16, atlas, textures, clear);
    }
    std::unique_ptr<Renderer> renderer;
    ShapeList list;
    FontAtlas atlas;
};

TEST_F(RendererTest, CrispRectCoversExactlyItsPixels) {
    painter().rect_crisp({{2, 3}, {6, 5}}, Rgba8::opaque(10, 20, 30));
    const Image img = draw(kWhite);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const bool inside = x >= 2 && x < 6 && y >= 3 && y < 5;
            EXPECT_EQ(img.at(x, y), inside ? Rgba8::opaque(10, 20, 30) : kWhite) << x << "," << y;
        }
    }
    EXPECT_FALSE(renderer->renderer_name().empty());
}

TEST_F(RendererTest, PremultipliedBlendingAndAdditiveColours) {
    painter().rect_crisp({{0, 0}, {8, 16}}, Rgba8{64, 0, 0, 128});  // half-covering dark red
    painter().rect_crisp({{8, 0}, {16, 16}}, Rgba8{5, 5, 5, 0});    // adds light, covers nothing
    const Image img = draw(Rgba8::opaque(100, 100, 100));
    const Rgba8 left = img.at(2, 2), right = img.at(12, 2);
    EXPECT_NEAR(left.r, 64 + 100 * 127 / 255, 1);
    EXPECT_NEAR(left.g, 100 * 127 / 255, 1);
    EXPECT_EQ(right, Rgba8::opaque(105, 105, 105));
}

TEST_F(RendererTest, ClipRectangleLimitsTheDrawing) {
    painter().clipped({{4, 4}, {8, 8}}).rect_crisp({{0, 0}, {16, 16}}, kBlack);
    const Image img = draw(kWhite);
    EXPECT_EQ(img.at(4, 4), kBlack);
    EXPECT_EQ(img.at(7, 7), kBlack);
    EXPECT_EQ(img.at(3, 4), kWhite);
    EXPECT_EQ(img.at(8, 7), kWhite);
    EXPECT_EQ(img.at(7, 8), kWhite) << "the clip's rows are not flipped";
}

TEST_F(RendererTest, ImagesAreDrawnFromTheirTexturesAndFreedOnesAreSkipped) {
    Image pic(2, 2);
    pic.set(0, 0, Rgba8::opaque(255, 0, 0));
    pic.set(1, 0, Rgba8::opaque(0, 255, 0));
    pic.set(0, 1, Rgba8::opaque(0, 0, 255));
    pic.set(1, 1, Rgba8{0, 0, 0, 0});
    std::map<TextureId, TextureEntry> textures;
    textures[TextureId{1}] =
        TextureEntry{"pic", std::make_shared<const Image>(pic), TexParams{.nearest = true}, 1};
    painter().image(TextureId{1}, {{0, 0}, {8, 8}}, {{0, 0}, {1, 1}}, kWhite);
    Image img = draw(kWhite, textures);
    EXPECT_EQ(img.at(1, 1), Rgba8::opaque(255, 0, 0));
    EXPECT_EQ(img.at(6, 1), Rgba8::opaque(0, 255, 0));
    EXPECT_EQ(img.at(1, 6), Rgba8::opaque(0, 0, 255));
    EXPECT_EQ(img.at(6, 6), kWhite) << "a transparent texel leaves what is under it";
    img = draw(kWhite, {});
    EXPECT_EQ(img.at(1, 1), kWhite);
}

// Small linear images share the icon page: rows of shapes and icons draw in one call, and an image's edge,
// stretched, reads its own edge texels as its own clamped texture would, not the image placed beside it.
TEST_F(RendererTest, SmallImagesDrawFromTheIconPageInOneCallWithTheirOwnEdges) {
    std::map<TextureId, TextureEntry> textures;
    const auto add = [&](std::uint32_t id, Rgba8 left, Rgba8 right, int side) {
        Image pic(side, side, left);
        for (int y = 0; y < side; ++y) pic.set(side - 1, y, right);
        textures[TextureId{id}] = TextureEntry{"pic", std::make_shared<const Image>(std::move(pic)), {}, 1};
    };
    add(1, Rgba8::opaque(255, 0, 0), Rgba8::opaque(0, 255, 0), 2);
    add(2, Rgba8::opaque(0, 0, 255), Rgba8::opaque(0, 0, 255), 2);
    add(3, Rgba8::opaque(9, 9, 9), Rgba8::opaque(9, 9, 9), IconPage::kMaxSide + 1);  // too big: its own
    painter().rect_crisp({{0, 0}, {16, 4}}, kBlack);
    painter().image(TextureId{1}, {{0, 4}, {8, 12}}, {{0, 0}, {1, 1}}, kWhite);  // stretched 4x
    painter().rect_crisp({{8, 4}, {16, 8}}, Rgba8::opaque(1, 2, 3));
    painter().image(TextureId{2}, {{8, 8}, {10, 10}}, {{0, 0}, {1, 1}}, kWhite);  // exact size
    painter().image(TextureId{3}, {{12, 12}, {16, 16}}, {{0, 0}, {1, 1}}, kWhite);
    const auto before = draw_calls_made();
    const Image img = draw(kWhite, textures);
    EXPECT_EQ(draw_calls_made() - before, 2u) << "shapes and page images in one call, the big image in one";
    EXPECT_EQ(img.at(0, 0), kBlack);
    EXPECT_EQ(img.at(0, 4), Rgba8::opaque(255, 0, 0));
    EXPECT_EQ(img.at(0, 11), Rgba8::opaque(255, 0, 0)) << "the page's gutter repeats the edge";
    EXPECT_EQ(img.at(7, 4), Rgba8::opaque(0, 255, 0));
    EXPECT_EQ(img.at(7, 11), Rgba8::opaque(0, 255, 0)) << "nothing of the image beside it";
    const Rgba8 middle = img.at(4, 6);
    EXPECT_GT(middle.r, 0);
    EXPECT_GT(middle.g, 0);
    EXPECT_EQ(img.at(12, 5), Rgba8::opaque(1, 2, 3));
    EXPECT_EQ(img.at(8, 8), Rgba8::opaque(0, 0, 255));
    EXPECT_EQ(img.at(9, 9), Rgba8::opaque(0, 0, 255));
    EXPECT_EQ(img.at(10, 10), kWhite);
    EXPECT_EQ(img.at(13, 13), Rgba8::opaque(9, 9, 9));
    // Freed, a page image draws nothing.
    textures.erase(TextureId{1});
    EXPECT_EQ(draw(kWhite, textures).at(0, 6), kWhite);
}

// The glyph page holds only the rows its shelves reached: coverage placed below the first rows, and again
// after the page grew further down, draws from the texel it was written to.
TEST_F(RendererTest, GlyphCoverageDrawsFromItsTexelsWhileThePageGrows) {
    const auto place_block = [&](std::uint8_t coverage) {
        const auto at = atlas.allocate(4, 4);
        EXPECT_TRUE(at.has_value());
        const std::vector<std::uint8_t> block(16, coverage);
        atlas.write(*at, block.data(), 4);
        return atlas.uv_of(*at);
    };
    const Rect top = place_block(255);
    for (int i = 0; i < 2; ++i) (void)atlas.allocate(FontAtlas::kSize - 8, 40);  // two shelves across
    const Rect lower = place_block(128);
    ASSERT_GT(atlas.rows(), FontAtlas::kFirstRows);
    painter().image(kAtlasTexture, {{0, 0}, {8, 8}}, top, Rgba8::opaque(200, 0, 0));
    painter().image(kAtlasTexture, {{8, 0}, {16, 8}}, lower, Rgba8::opaque(0, 200, 0));
    const auto expect_blocks = [&](const Image& img) {
        EXPECT_EQ(img.at(3, 3), Rgba8::opaque(200, 0, 0));
        const Rgba8 half = img.at(12, 3);
        EXPECT_NEAR(half.g, 200 * 128 / 255 + 255 * 127 / 255, 1);
        EXPECT_EQ(half.r, half.b);
        EXPECT_EQ(img.at(3, 12), kWhite);
    };
    expect_blocks(draw(kWhite));
    const int rows = atlas.rows();
    for (int i = 0; i < 8; ++i) (void)atlas.allocate(FontAtlas::kSize - 8, 60);
    ASSERT_GT(atlas.rows(), rows);
    expect_blocks(draw(kWhite));
}

// Sixty different icons need more rows than the icon page first holds: it grows and packs them again, and
// each still draws its own colour.
TEST_F(RendererTest, IconsBeyondThePagesFirstRowsEachDrawTheirOwnColour) {
    std::map<TextureId, TextureEntry> textures;
    constexpr int kIcons = 60;
    const auto colour = [](int i) { return Rgba8::opaque(static_cast<std::uint8_t>(4 * i), 100, 200); };
    for (int i = 0; i < kIcons; ++i) {
        textures[TextureId{static_cast<std::uint32_t>(i + 1)}] = TextureEntry{
            "pic",
            std::make_shared<const Image>(Image(IconPage::kMaxSide, IconPage::kMaxSide, colour(i))),
            {},
            1};
        const float x = static_cast<float>(i % 8) * 2, y = static_cast<float>(i / 8) * 2;
        painter().image(TextureId{static_cast<std::uint32_t>(i + 1)}, {{x, y}, {x + 2, y + 2}},
                        {{0, 0}, {1, 1}}, kWhite);
    }
    const auto before = draw_calls_made();
    const Image img = draw(kWhite, textures);
    EXPECT_EQ(draw_calls_made() - before, 1u) << "every icon from the page";
    for (int i = 0; i < kIcons; ++i) EXPECT_EQ(img.at((i % 8) * 2, (i / 8) * 2), colour(i)) << "icon " << i;
}

TEST(IconPage, GrowsByDoublingToTheWholePageAndEmptiesOnGrowth) {
    IconPage page;
    EXPECT_EQ(page.rows(), IconPage::kFirstRows);
    const int side = IconPage::kMaxSide + 2 * IconPage::kGutter;
    int placed = 0;
    while (page.allocate(IconPage::kMaxSide, IconPage::kMaxSide)) ++placed;
    EXPECT_EQ(placed, (IconPage::kSize / side) * (IconPage::kFirstRows / side));
    ASSERT_TRUE(page.grow());
    EXPECT_EQ(page.rows(), 2 * IconPage::kFirstRows);
    EXPECT_EQ(page.allocate(1, 1)->min, (Vec2{0, 0})) << "emptied";
    while (page.grow()) {
    }
    EXPECT_EQ(page.rows(), IconPage::kSize);
    EXPECT_FALSE(page.grow());
}

TEST_F(RendererTest, AnEmptyMeshAfterAFullOneLeavesOnlyTheClearColour) {
    painter().rect_crisp({{0, 0}, {16, 16}}, kBlack);
    ASSERT_EQ(draw(kWhite).at(5, 5), kBlack);
    const Image img = renderer->render_to_image(Mesh{}, 16, 16, atlas, {}, Rgba8::opaque(1, 2, 3));
    ASSERT_EQ(img.width, 16);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) EXPECT_EQ(img.at(x, y), Rgba8::opaque(1, 2, 3)) << x << "," << y;
    }
}

TEST_F(RendererTest, TwoRenderersLiveSideBySide) {
    auto other = Renderer::create_headless();
    ASSERT_TRUE(other.has_value()) << other.error();
    painter().rect_crisp({{0, 0}, {16, 16}}, kBlack);
    const Mesh m = tessellate(list, {atlas.white_uv()});
    const Image a = (*other)->render_to_image(m, 16, 16, atlas, {}, kWhite);
    other->reset();
    const Image b = renderer->render_to_image(m, 16, 16, atlas, {}, kWhite);
    EXPECT_EQ(a, b);
    EXPECT_EQ(b.at(0, 0), kBlack);
}

// A running row's figures and the status strip's total change a few pixels: drawing only the changed areas
// over the last frame gives the frame a whole draw gives, smoothed edges and a translucent band drawn over
// the change included.
TEST_F(RendererTest, RedrawingTheChangedAreaOverTheLastFrameGivesTheWholeFrame) {
    const auto scene = [&](float cell_end, Rgba8 cell, float total_end) {
        ShapeList shapes;
        shapes.ppp = 1;
        shapes.size = {64, 32};
        Painter p(shapes, BandOrder::Main, Rect{{0, 0}, shapes.size});
        p.rect_crisp({{0, 0}, {64, 32}}, Rgba8::opaque(230, 230, 230));
        p.circle({8, 8}, 5.5f, Rgba8::opaque(0, 120, 0));
        p.rect({{20.3f, 10.2f}, {cell_end, 20.7f}}, {}, cell);
        p.rect_crisp({{0, 14}, {64, 18}}, Rgba8{100, 0, 0, 128});
        p.circle({56, 24}, 6.5f, Rgba8::opaque(0, 0, 120));
        p.clipped({{0, 26}, {64, 32}}).rect_crisp({{2, 27}, {total_end, 31}}, kBlack);  // a status strip
        return tessellate(shapes, {atlas.white_uv()});
    };
    const Mesh before = scene(30.4f, Rgba8::opaque(0, 0, 200), 10), now = scene(37.6f, kBlack, 14);
    const Image whole = renderer->render_to_image(now, 64, 32, atlas, {}, kWhite);
    const std::vector<Rect> areas = changed_areas(before, now);
    ASSERT_EQ(areas.size(), 2u) << "the cell and the strip";
    for (const Rect& r : areas) EXPECT_LT(r.width() * r.height(), 64 * 32 / 4) << "a small part of the frame";
    (void)renderer->render_to_image(before, 64, 32, atlas, {}, kWhite);
    EXPECT_EQ(renderer->render_to_image(now, 64, 32, atlas, {}, kWhite, &areas), whole);
    // Drawn elsewhere, the last frame's cell still shows.
    (void)renderer->render_to_image(before, 64, 32, atlas, {}, kWhite);
    const std::vector<Rect> elsewhere{{{40, 0}, {64, 32}}};
    EXPECT_NE(renderer->render_to_image(now, 64, 32, atlas, {}, kWhite, &elsewhere), whole);
}

// A bar at the top and a figure at the bottom change, the rows between them stay: each is drawn again
// alone (a band blended over the bar included), and the frame is the one a whole draw gives.
TEST_F(RendererTest, ABarAndAFigureFarApartAreDrawnAgainAloneAndGiveTheWholeFrame) {
    const auto scene = [&](float bar_end, float figure_end) {
        ShapeList shapes;
        shapes.ppp = 1;
        shapes.size = {128, 96};
        Painter p(shapes, BandOrder::Main, Rect{{0, 0}, shapes.size});
        p.rect_crisp({{0, 0}, {128, 96}}, Rgba8::opaque(230, 230, 230));
        p.rect({{4.5f, 4.2f}, {bar_end, 12.7f}}, {}, Rgba8::opaque(0, 0, 200));
        p.rect_crisp({{0, 8}, {128, 10}}, Rgba8{100, 0, 0, 128});
        for (float y = 20; y < 76; y += 8) p.circle({64, y + 3}, 3.5f, Rgba8::opaque(0, 120, 0));
        p.rect({{4.5f, 84.2f}, {figure_end, 90.7f}}, {}, kBlack);
        return tessellate(shapes, {atlas.white_uv()});
    };
    const Mesh before = scene(60.4f, 50.2f), now = scene(63.6f, 54.9f);
    const Image whole = renderer->render_to_image(now, 128, 96, atlas, {}, kWhite);
    const std::vector<Rect> areas = changed_areas(before, now);
    ASSERT_EQ(areas.size(), 2u) << "the bar and the figure";
    for (const Rect& r : areas) EXPECT_LT(r.height(), 16) << "not the rows between them";
    (void)renderer->render_to_image(before, 128, 96, atlas, {}, kWhite);
    EXPECT_EQ(renderer->render_to_image(now, 128, 96, atlas, {}, kWhite, &areas), whole);
}

// A bar's glide redraws a strip of a window full of other shapes: the driver is handed the triangles that
// reach the strip (the background's and the bar's), not the window's every circle, and the frame is still
// the one a whole draw gives.
TEST_F(RendererTest, AGlideHandsTheDriverOnlyTheTrianglesThatReachTheChangedArea) {
    const auto scene = [&](float bar_end) {
        ShapeList shapes;
        shapes.ppp = 1;
        shapes.size = {128, 96};
        Painter p(shapes, BandOrder::Main, Rect{{0, 0}, shapes.size});
        p.rect_crisp({{0, 0}, {128, 96}}, Rgba8::opaque(230, 230, 230));
        p.rect({{4.5f, 4.2f}, {bar_end, 12.7f}}, {}, Rgba8::opaque(0, 0, 200));
        for (float y = 24; y < 90; y += 10)
            for (float x = 10; x < 120; x += 12) p.circle({x, y}, 4.5f, Rgba8::opaque(0, 120, 0));
        return tessellate(shapes, {atlas.white_uv()});
    };
    const Mesh before = scene(60.4f), now = scene(63.6f);
    const Image whole = renderer->render_to_image(now, 128, 96, atlas, {}, kWhite);
    const std::vector<Rect> areas = changed_areas(before, now);
    ASSERT_EQ(areas.size(), 1u) << "the bar's end";
    (void)renderer->render_to_image(before, 128, 96, atlas, {}, kWhite);
    const auto sent = indices_sent();
    EXPECT_EQ(renderer->render_to_image(now, 128, 96, atlas, {}, kWhite, &areas), whole);
    const auto part = indices_sent() - sent;
    EXPECT_GT(part, 0u);
    EXPECT_LT(part * 10, now.indices.size()) << part << " of " << now.indices.size() << " indices";
    // Drawn whole, every triangle goes.
    const auto all = indices_sent();
    (void)renderer->render_to_image(now, 128, 96, atlas, {}, kWhite);
    EXPECT_EQ(indices_sent() - all, now.indices.size());
}

}  // namespace
}  // namespace kzo::ui::gl
