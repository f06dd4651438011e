// The access letter's underline: measured in a left-to-right interface, found among the laid-out glyphs in
// a right-to-left one.

#include "ui/kit/access_keys.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ui/testing/harness.hpp"

namespace kzo::ui {
namespace {

using testing::Harness;

const FontId kFont{11, {}};

TEST(AccessLetterSpan, LeftToRightMeasuresPrefixAndLetter) {
    Harness h;
    Fonts& f = h.ctx().fonts();
    const auto [x0, x1] = access_letter_span(h.ctx(), kFont, "Save as", 2, 10, false);
    EXPECT_FLOAT_EQ(x0, 10 + f.width("Sa", kFont));
    EXPECT_FLOAT_EQ(x1, x0 + f.width("v", kFont) - 1);
    // Characters, not bytes: "é" is two bytes but one character.
    const auto [y0, y1] = access_letter_span(h.ctx(), kFont, "\u00e9tat", 1, 0, false);
    EXPECT_FLOAT_EQ(y0, f.width("\u00e9", kFont));
    EXPECT_FLOAT_EQ(y1, y0 + f.width("t", kFont) - 1);
}

TEST(AccessLetterSpan, RightToLeftFindsTheLetterAmongRepeatsOnScreen) {
    Harness h;
    Fonts& f = h.ctx().fonts();
    // "לשלום": lamed twice; the second one (character 2) is drawn left of the first.
    const std::string t = "\u05dc\u05e9\u05dc\u05d5\u05dd";
    const auto block = f.line(t, kFont, std::nullopt, Dir::Rtl);
    auto glyph_rect = [&](std::size_t byte) { return block->range_rects(byte, byte + 2).at(0); };
    const auto first = access_letter_span(h.ctx(), kFont, t, 0, 100, true);
    const auto second = access_letter_span(h.ctx(), kFont, t, 2, 100, true);
    EXPECT_FLOAT_EQ(first.first, 100 + glyph_rect(0).min.x);
    EXPECT_FLOAT_EQ(second.first, 100 + glyph_rect(4).min.x);
    EXPECT_LT(second.first, first.first) << "reading order runs right to left";
    const float w = std::max(std::round(glyph_rect(4).width()), 1.0f);
    EXPECT_FLOAT_EQ(second.second, second.first + w - 1);
    // The shin between them is not a lamed: its own glyph.
    EXPECT_FLOAT_EQ(access_letter_span(h.ctx(), kFont, t, 1, 0, true).first, glyph_rect(2).min.x);
}

TEST(AccessLetterSpan, RightToLeftMixedCaptionAndMissingLetter) {
    Harness h;
    Fonts& f = h.ctx().fonts();
    // A Latin word after an Arabic one in a right-to-left paragraph sits at the left.
    const std::string t = "\u0641\u062a\u062d Open";
    const auto block = f.line(t, kFont, std::nullopt, Dir::Rtl);
    const std::size_t o = t.find('O');
    const auto [x0, x1] = access_letter_span(h.ctx(), kFont, t, 4, 0, true);
    EXPECT_FLOAT_EQ(x0, block->range_rects(o, o + 1).at(0).min.x);
    EXPECT_LT(x0, block->range_rects(0, 2).at(0).min.x) << "the Latin word is left of the Arabic one";
    EXPECT_GE(x1, x0);
    // Past the end: no glyph, so the span starts at x with the (empty) letter's width.
    const auto [e0, e1] = access_letter_span(h.ctx(), kFont, t, 40, 7, true);
    EXPECT_FLOAT_EQ(e0, 7);
    EXPECT_FLOAT_EQ(e1, 6);
}

}  // namespace
}  // namespace kzo::ui
