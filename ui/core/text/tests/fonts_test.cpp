/*
 * Checks shaping and measuring of single lines against a real font, then how fonts behave when
 * there is none to use. The fixture loads the default font file into one `Fonts` at 11 pt, and its
 * tests read the laid-out blocks: byte ranges, advances, rows and caret hits. Tests that change
 * the ppp do so on that shared object, and later layouts follow it. The plain tests at the end
 * build their own `Fonts`, so they need no font file.
 */
#include "ui/core/text/fonts.hpp"
#include "testing/installed.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace kzo::ui {
namespace {

class FontsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto defs = font_definitions_from_file(kDefaultFontFile);
        if (!defs) KZO_SKIP_MISSING() << "the test font is missing: " << defs.error().text;
        fonts.set_fonts(std::move(*defs));
    }
    Fonts fonts;
    const FontId font{11, {}};
};

TEST_F(FontsTest, ClustersCoverTheTextInOrderWithWholePixelAdvances) {
    for (float ppp : {1.0f, 1.25f, 2.0f}) {
        fonts.set_ppp(ppp);
        auto block = fonts.line("Cancel é", font);
        ASSERT_EQ(block->rows.size(), 1u);
        const auto& row = block->rows[0];
        std::uint32_t next = 0;
        float x = 0;
        for (const auto& c : row.clusters) {
            EXPECT_EQ(c.byte_begin, next);
            EXPECT_GT(c.byte_end, c.byte_begin);
            EXPECT_FLOAT_EQ(c.x, x);
            // Widths are in points, so the whole-pixel rule shows only after scaling: at ppp 1.25
            // an advance of 10 px is 8 pt.
            const float px = c.width * ppp;
            EXPECT_NEAR(px, std::round(px), 1e-3) << "advance in whole pixels at " << ppp;
            next = c.byte_end;
            x += c.width;
        }
        // The text is nine bytes but eight clusters, so the last cluster must end at 9.
        EXPECT_EQ(next, block->text.size()) << "the two-byte é is one cluster";
        EXPECT_EQ(row.clusters.size(), 8u);
        EXPECT_FLOAT_EQ(block->rect.width(), x);
        for (const auto& q : row.quads) {
            EXPECT_EQ(q.px.min.x, std::round(q.px.min.x)) << "glyph quads on whole pixels";
            EXPECT_EQ(q.px.min.y, std::round(q.px.min.y));
        }
    }
}

TEST_F(FontsTest, WidthGrowsWithTextAndScalesWithSize) {
    EXPECT_EQ(fonts.width("", font), 0);
    const float ok = fonts.width("OK", font);
    EXPECT_GT(ok, 5);
    // Strictly more than double, because the blank between the words has a width too.
    EXPECT_GT(fonts.width("OK OK", font), 2 * ok);
    // Each advance is rounded to whole pixels, so doubling the size doubles the width only
    // roughly.
    EXPECT_NEAR(fonts.width("OK", FontId{22, {}}), 2 * ok, 2);
    EXPECT_GT(fonts.row_height(font), 11);
    EXPECT_GT(fonts.ascent(font), 0);
    EXPECT_LT(fonts.ascent(font), fonts.row_height(font));
}

TEST_F(FontsTest, LayoutsAreCachedPerPppAndText) {
    auto a = fonts.line("Name:", font);
    // Compares pointers: a repeated request must return the same block, not an equal one.
    EXPECT_EQ(fonts.line("Name:", font), a);
    fonts.set_ppp(1.25f);
    auto b = fonts.line("Name:", font);
    EXPECT_NE(b, a);
    EXPECT_EQ(b->ppp, 1.25f);
}

TEST_F(FontsTest, LinesBreakAtNewlines) {
    auto block = fonts.line("one\ntwo", font);
    ASSERT_EQ(block->rows.size(), 2u);
    // "one" and its newline fill bytes 0 to 3.
    EXPECT_EQ(block->rows[1].clusters.front().byte_begin, 4u);
    EXPECT_FLOAT_EQ(block->rows[1].rect.min.y, block->rows[0].rect.max.y);
    EXPECT_FLOAT_EQ(block->rect.height(), 2 * block->rows[0].rect.height());
}

TEST_F(FontsTest, HitGivesTheNearestCaretPosition) {
    auto block = fonts.line("abc", font);
    const auto& c = block->rows[0].clusters;
    EXPECT_EQ(block->hit({-5, 2}), 0u);
    // Three quarters into "b" is nearer its right edge, so the caret goes to byte 2, not 1.
    EXPECT_EQ(block->hit({c[1].x + c[1].width * 0.75f, 2}), 2u);
    EXPECT_EQ(block->hit({500, 2}), 3u);
}

TEST(Fonts, WithoutFacesTextIsEmptyNotAnError) {
    Fonts fonts;
    auto block = fonts.line("abc", FontId{});
    EXPECT_EQ(block->rect.width(), 0);
    EXPECT_TRUE(block->rows.front().quads.empty());
}

TEST(Fonts, UnreadableFontDataIsLeftOut) {
    Fonts fonts;
    FontDefinitions defs;
    defs.data["junk"] =
        FontData{std::make_shared<const FontBlob>(std::vector<std::byte>(64, std::byte{7})), 0};
    // `FontId{}` asks for this same default family, so the lookup does reach the junk entry.
    defs.families[Family{}] = {"junk"};
    fonts.set_fonts(std::move(defs));
    EXPECT_EQ(fonts.width("abc", FontId{}), 0);
}

TEST(Fonts, MissingFontFileIsAnError) {
    auto defs = font_definitions_from_file("/nonexistent/font.ttf");
    ASSERT_FALSE(defs.has_value());
    EXPECT_EQ(defs.error().kind, platform::IoErrorKind::NotFound);
}

}  // namespace
}  // namespace kzo::ui
