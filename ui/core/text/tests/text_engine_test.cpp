// The full text path: bidi order, isolates, fallback chains and providers, CJK wrapping, the two rendering
// modes and caret geometry.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>
#include <string>

#include "testing/installed.hpp"
#include "ui/core/text/font_fallback.hpp"
#include "ui/core/text/fonts.hpp"
#include "ui/core/text/text_breaks.hpp"

namespace kzo::ui {
namespace {

constexpr const char* kCjkFile = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";

std::string row_text(const TextBlock& b, const Row& r) {
    return b.text.substr(r.byte_begin, r.byte_end - r.byte_begin);
}

// The row's clusters as the logical text they stand for, in visual order.
std::vector<std::string> visual(const TextBlock& b, const Row& r) {
    std::vector<std::string> out;
    for (const auto& c : r.clusters) out.push_back(b.text.substr(c.byte_begin, c.byte_end - c.byte_begin));
    return out;
}

class TextEngine : public ::testing::Test {
  protected:
    void SetUp() override {
        auto defs = font_definitions_from_file(kDefaultFontFile);
        if (!defs) KZO_SKIP_MISSING() << "the test font is missing: " << defs.error().text;
        latin = std::move(*defs);
        fonts.set_fonts(latin);
    }
    // DejaVu first, the CJK face after it.
    bool use_cjk_chain() {
        auto cjk = font_definitions_from_file(kCjkFile);
        if (!cjk) return false;
        FontDefinitions defs = latin;
        defs.data["wqy"] = cjk->data.begin()->second;
        for (auto& [family, list] : defs.families) list.push_back("wqy");
        fonts.set_fonts(std::move(defs));
        return true;
    }
    FontDefinitions latin;
    Fonts fonts;
    const FontId font{11, {}};
};

TEST_F(TextEngine, MixedDirectionsAreShownInVisualOrderWithLogicalRanges) {
    const std::string t = "ab \u05d0\u05d1\u05d2 cd";  // Hebrew letters are two bytes each
    auto block = fonts.line(t, font);
    ASSERT_EQ(block->rows.size(), 1u);
    EXPECT_EQ(visual(*block, block->rows[0]),
              (std::vector<std::string>{"a", "b", " ", "\u05d2", "\u05d1", "\u05d0", " ", "c", "d"}));
    float x = 0;
    for (const auto& c : block->rows[0].clusters) {
        EXPECT_FLOAT_EQ(c.x, x) << "clusters abut left to right";
        EXPECT_EQ(c.rtl, static_cast<unsigned char>(t[c.byte_begin]) == 0xD7);
        x += c.width;
    }
    // The same text in a right-to-left paragraph puts the Latin words at the far ends.
    auto rtl = fonts.line(t, font, {}, Dir::Rtl);
    EXPECT_EQ(visual(*rtl, rtl->rows[0]),
              (std::vector<std::string>{"c", "d", " ", "\u05d2", "\u05d1", "\u05d0", " ", "a", "b"}));
}

TEST_F(TextEngine, IsolateControlsAreInvisibleAndKeepTheirContentTogether) {
    // A Latin name inserted into a Hebrew sentence, isolated as formatted values are.
    const std::string t = "\u05e7\u05d5\u05d1\u05e5 \u2066a.zip\u2069 \u05e0\u05e9\u05de\u05e8";
    auto block = fonts.line(t, font, {}, Dir::Rtl);
    const auto& row = block->rows[0];
    std::size_t visible = 0;
    for (const auto& c : row.clusters) {
        const std::string s = t.substr(c.byte_begin, c.byte_end - c.byte_begin);
        if (s == "\u2066" || s == "\u2069") {
            EXPECT_EQ(c.width, 0) << "an isolate control takes no room";
        } else {
            ++visible;
        }
    }
    EXPECT_EQ(row.quads.size(), 4u + 5u + 4u)
        << "a glyph for every letter and none for the controls or blanks";
    EXPECT_EQ(visible, row.clusters.size() - 2);
    // "a.zip" reads left to right in the middle: its clusters are adjacent and in logical order.
    std::vector<std::string> v = visual(*block, row);
    auto at = std::find(v.begin(), v.end(), "a");
    ASSERT_NE(at, v.end());
    EXPECT_EQ((std::vector<std::string>(at, at + 5)), (std::vector<std::string>{"a", ".", "z", "i", "p"}));
    // The first Hebrew word is at the right end.
    EXPECT_EQ(v.back(), "\u05e7");
}

TEST_F(TextEngine, CharactersNoFaceOfTheListHasComeFromTheNextFaceInTheChain) {
    if (!use_cjk_chain()) KZO_SKIP_MISSING() << "no CJK font at " << kCjkFile;
    auto block = fonts.line("OK \u4e0b\u8f7d", font);
    const auto& cl = block->rows[0].clusters;
    ASSERT_EQ(cl.size(), 5u);
    EXPECT_EQ(fonts.face_name(cl[0].face), "DejaVuSans");
    EXPECT_EQ(fonts.face_name(cl[2].face), "DejaVuSans") << "the blank stays in the first face";
    EXPECT_EQ(fonts.face_name(cl[3].face), "wqy");
    EXPECT_EQ(fonts.face_name(cl[4].face), "wqy");
    EXPECT_EQ(block->rows[0].quads.size(), 4u);
}

TEST_F(TextEngine, ASystemProviderAnswersForCharactersTheListLacks) {
    auto block = fonts.line("\u4e0b", font);
    EXPECT_EQ(fonts.face_name(block->rows[0].clusters[0].face), "DejaVuSans")
        << "without providers: the first face";
    FontconfigFallback probe;
    if (probe.file_for(U'\u4e0b', Family{}).empty())
        KZO_SKIP_MISSING() << "fontconfig knows no font with Han characters";
    fonts.add_fallback_provider(fontconfig_fallback_provider());
    block = fonts.line("a\u4e0b\u8f7d", font);
    const auto& cl = block->rows[0].clusters;
    ASSERT_EQ(cl.size(), 3u);
    EXPECT_EQ(fonts.face_name(cl[0].face), "DejaVuSans");
    EXPECT_NE(fonts.face_name(cl[1].face), "DejaVuSans");
    EXPECT_EQ(cl[1].face, cl[2].face) << "one provider face serves the whole script";
    EXPECT_GT(cl[1].width, fonts.width("a", font));
    // A character no installed font has stays in the list's first face.
    block = fonts.line("\U000F0001", font);
    EXPECT_EQ(fonts.face_name(block->rows[0].clusters[0].face), "DejaVuSans");
}

TEST_F(TextEngine, ChineseWrapsBetweenCharactersButNeverBeforeTheFullStop) {
    if (!use_cjk_chain()) KZO_SKIP_MISSING() << "no CJK font at " << kCjkFile;
    const std::string t = "\u4e0b\u8f7d\u5b8c\u6210\u3002";  // 下载完成。
    const float one = fonts.width("\u4e0b", font);
    EXPECT_NEAR(fonts.width(t, font), 5 * one, 0.01);
    struct Case {
        float width_in_chars;
        std::vector<std::string> rows;
    };
    const std::vector<Case> cases = {
        {5.0f, {t}},
        {4.5f, {"\u4e0b\u8f7d\u5b8c", "\u6210\u3002"}},  // 。 takes 成 along to the next row
        {3.0f, {"\u4e0b\u8f7d\u5b8c", "\u6210\u3002"}},
        {2.0f, {"\u4e0b\u8f7d", "\u5b8c", "\u6210\u3002"}},  // 完成 would fit, but 。 may not start a row
        {0.5f, {"\u4e0b", "\u8f7d", "\u5b8c", "\u6210\u3002"}},  // too narrow for one: 。 still goes with 成
    };
    for (const auto& c : cases) {
        TextJob job;
        job.text = t;
        job.runs.push_back({0, t.size(), font, {}});
        job.wrap_width = one * c.width_in_chars + 0.1f;
        auto block = fonts.layout(job);
        std::vector<std::string> rows;
        for (const auto& r : block->rows) rows.push_back(row_text(*block, r));
        EXPECT_EQ(rows, c.rows) << "wrap at " << c.width_in_chars << " characters";
        for (std::size_t i = 1; i < block->rows.size(); ++i) {
            EXPECT_FLOAT_EQ(block->rows[i].rect.min.y, block->rows[i - 1].rect.max.y);
            EXPECT_FLOAT_EQ(block->rows[i].clusters.front().x, 0) << "each row starts at the left";
        }
    }
}

TEST_F(TextEngine, WrappedLatinBreaksAtSpacesAndHangsTheBlank) {
    TextJob job;
    job.text = "alpha beta gamma";
    job.runs.push_back({0, job.text.size(), font, {}});
    job.wrap_width = fonts.width("alpha beta", font) + 0.5f;
    auto block = fonts.layout(job);
    ASSERT_EQ(block->rows.size(), 2u);
    EXPECT_EQ(row_text(*block, block->rows[0]), "alpha beta ");
    EXPECT_EQ(row_text(*block, block->rows[1]), "gamma");
    // A word wider than the width is cut between graphemes.
    job.text = "abcdefgh";
    job.runs[0].end = job.text.size();
    job.wrap_width = fonts.width("abc", font) + 0.5f;
    block = fonts.layout(job);
    ASSERT_EQ(block->rows.size(), 3u);
    EXPECT_EQ(row_text(*block, block->rows[2]), "gh");
}

TEST_F(TextEngine, ClassicAdvancesAreWholePixelsAndSmoothOnesFractional) {
    const std::string t = "Mississippi downloads, 1.25x";
    for (float ppp : {1.0f, 1.25f, 1.5f}) {
        fonts.set_ppp(ppp);
        fonts.set_render_mode(TextRenderMode::Classic);
        auto classic = fonts.line(t, font);
        fonts.set_render_mode(TextRenderMode::Smooth);
        auto smooth = fonts.line(t, font);
        ASSERT_NE(classic, smooth) << "the mode is part of the layout";
        int fractional = 0;
        for (const auto& c : classic->rows[0].clusters) {
            EXPECT_NEAR(c.width * ppp, std::round(c.width * ppp), 1e-3) << "classic at " << ppp;
        }
        for (const auto& c : smooth->rows[0].clusters) {
            if (std::abs(c.width * ppp - std::round(c.width * ppp)) > 0.01) ++fractional;
        }
        EXPECT_GT(fractional, 5) << "smooth advances keep their fractions at " << ppp;
        EXPECT_EQ(classic->rows[0].clusters.size(), smooth->rows[0].clusters.size());
        // Smooth glyphs still land on whole pixels (the fraction is inside the bitmap), but their
        // left edges follow the fractional pen and so drift from the classic ones.
        for (std::size_t i = 0; i < smooth->rows[0].quads.size(); ++i) {
            EXPECT_EQ(smooth->rows[0].quads[i].px.min.x, std::round(smooth->rows[0].quads[i].px.min.x));
        }
        EXPECT_NE(classic->rect.width(), smooth->rect.width());
    }
}

TEST_F(TextEngine, CaretsSitAtTheLeadingEdgeInEitherDirection) {
    const std::string t = "ab\u05d0\u05d1";  // a b | א ב shown as a b ב א
    auto block = fonts.line(t, font);
    const auto& cl = block->rows[0].clusters;
    ASSERT_EQ(cl.size(), 4u);
    const Cluster& alef = cl[3];  // shown last
    const Cluster& bet = cl[2];
    EXPECT_FLOAT_EQ(block->caret_rect(0).min.x, 0);
    EXPECT_FLOAT_EQ(block->caret_rect(1).min.x, cl[1].x);
    EXPECT_FLOAT_EQ(block->caret_rect(2).min.x, alef.x + alef.width) << "before alef: its right edge";
    EXPECT_FLOAT_EQ(block->caret_rect(4).min.x, bet.x + bet.width) << "before bet: its right edge";
    EXPECT_FLOAT_EQ(block->caret_rect(6).min.x, bet.x) << "after the last letter: bet's left edge";
    // A click on the right half of alef puts the caret before it, on its left half after it.
    EXPECT_EQ(block->hit({alef.x + alef.width * 0.8f, 2}), 2u);
    EXPECT_EQ(block->hit({alef.x + alef.width * 0.2f, 2}), 4u);
    // Selection highlights cover the clusters wherever they are shown.
    auto rects = block->range_rects(1, 4);
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_FLOAT_EQ(rects[0].min.x, cl[1].x);
    EXPECT_FLOAT_EQ(rects[1].min.x, alef.x);
}

TEST_F(TextEngine, RightToLeftRowsEndAtTheBlocksRightEdge) {
    TextJob job;
    job.text = "\u05d0\u05d1\u05d2 \u05d3";
    job.runs.push_back({0, job.text.size(), font, {}});
    job.paragraph = Dir::Rtl;
    job.wrap_width = fonts.width("\u05d0\u05d1\u05d2", font) + 0.5f;
    auto block = fonts.layout(job);
    ASSERT_EQ(block->rows.size(), 2u);
    EXPECT_FLOAT_EQ(block->rows[1].rect.max.x, block->rect.max.x);
    EXPECT_GT(block->rows[1].rect.min.x, 0);
    EXPECT_FLOAT_EQ(block->caret_rect(block->text.size()).min.x, block->rows[1].rect.min.x);
}

}  // namespace
}  // namespace kzo::ui
