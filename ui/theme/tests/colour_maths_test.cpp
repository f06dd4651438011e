/*
 * Tests the colour arithmetic under the themes: reading and writing hex text, mixing and lightness
 * shifts in OKLab, contrast, and premultiplied alpha. A Colour holds premultiplied bytes while
 * theme text is straight, so parsing multiplies and writing divides. Mixing and shifting return
 * opaque colours.
 */
#include "ui/theme/colour_maths.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kzo::ui::theme {
namespace {

Colour hex(std::string_view text) {
    return parse_hex_colour(text).value();
}

TEST(ColourText, ParsesThemeTextAndRefusesTheRest) {
    struct Case {
        std::string_view text;
        std::optional<Colour> want;
    };
    // "#ff000080" is stored as red 255 * 128 / 255 = 128. With alpha 0 the colour bytes vanish, so
    // "#abcdef00" equals kTransparent. The two-byte letters near the end make six bytes after the
    // "#", which shows that a length check alone isn't enough.
    const Case cases[] = {
        {"#ff000080", Colour{128, 0, 0, 128}},
        {"#abcdef00", kTransparent},
        {"ff0000", Colour{255, 0, 0, 255}},
        {"  #FF0000 \t", Colour{255, 0, 0, 255}},
        {"##0078d4", Colour{0, 0x78, 0xd4, 255}},
        {"#ffffffff", kWhite},
        {"#abc", std::nullopt},
        {"#ff00", std::nullopt},
        {"#ff000g", std::nullopt},
        {"#ff 000", std::nullopt},
        {"#\xc3\xa9\xc3\xa9\xc3\xa9", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_hex_colour(c.text), c.want) << c.text;
}

TEST(ColourText, WritesOpaqueAsSixDigitsAndTranslucentStraight) {
    struct Case {
        Colour c;
        std::string_view want;
    };
    // At alpha 0 there is nothing to divide by, so the bytes are written as they stand: 5, 5, 5, 0
    // gives "#05050500". Others survive the rounding both ways: 0x60 at alpha 0xa0 is stored as
    // 60, and 60 * 255 / 160 rounds back to 96, which is 0x60.
    const Case cases[] = {
        {kTransparent, "#00000000"},       {Colour{0xAB, 0xCD, 0xEF, 255}, "#abcdef"},
        {Colour{5, 5, 5, 0}, "#05050500"}, {Colour{128, 0, 0, 128}, "#ff000080"},
        {hex("#606060a0"), "#606060a0"},   {hex("#3497ff40"), "#3497ff40"},
    };
    for (const Case& c : cases) EXPECT_EQ(colour_hex(c.c), c.want);
}

TEST(ColourMaths, MixesInOklab) {
    struct Case {
        Colour a, b;
        float t;
        Colour want;
    };
    // Halfway from black to white is lightness 0.5, which is linear light 0.5 cubed = 0.125 and,
    // after the sRGB curve, about 99 = 0x63.
    const Case cases[] = {
        {kBlack, kWhite, 0.5f, hex("#636363")},  // the OKLab middle, not the sRGB one
        {kBlack, kWhite, 0.0f, kBlack},
        {kBlack, kWhite, 1.0f, kWhite},
        {hex("#0078d4"), hex("#0078d4"), 0.3f, hex("#0078d4")},
        // Alpha is dropped: the premultiplied bytes are mixed as they are.
        {Colour{128, 0, 0, 128}, Colour{128, 0, 0, 128}, 0.5f, Colour{128, 0, 0, 255}},
        {kTransparent, kTransparent, 0.5f, kBlack},
    };
    for (const Case& c : cases) EXPECT_EQ(mix_colours(c.a, c.b, c.t), c.want) << colour_hex(c.want);
    // t is not clamped: past either end extrapolates, and stays within the byte range.
    EXPECT_EQ(mix_colours(hex("#808080"), kWhite, 2.0f), kWhite);
    // A negative t moves away from the second colour, so the result is darker than the first.
    EXPECT_LT(mix_colours(hex("#808080"), hex("#909090"), -0.5f).r, 0x80);
}

TEST(ColourMaths, ShiftsLightnessWithinZeroToOne) {
    // Lightness stops at 0 and 1, and there the result is pure black or white even for a saturated
    // colour.
    EXPECT_EQ(shift_lightness(hex("#0078d4"), -1), kBlack);
    EXPECT_EQ(shift_lightness(hex("#0078d4"), 1), kWhite);
    EXPECT_EQ(shift_lightness(hex("#ffff00"), 0.5f), kWhite);
    EXPECT_EQ(shift_lightness(kWhite, -2), kBlack);
    // Even a shift of 0 drops the alpha, so this can't be used as a no-op on translucent colours.
    EXPECT_EQ(shift_lightness(Colour{128, 0, 0, 128}, 0).a, 255);
    const Colour lighter = shift_lightness(hex("#404040"), 0.1f);
    EXPECT_GT(lighter.r, 0x40);
    EXPECT_EQ(lighter.r, lighter.g);
}

TEST(ColourMaths, MeasuresContrastAsWcag) {
    EXPECT_FLOAT_EQ(relative_luminance(kBlack), 0);
    EXPECT_FLOAT_EQ(relative_luminance(kWhite), 1);
    // (1 + 0.05) / (0 + 0.05) = 21, the highest ratio there is; the order of the arguments doesn't
    // matter.
    EXPECT_NEAR(contrast_ratio(kBlack, kWhite), 21, 1e-4);
    EXPECT_NEAR(contrast_ratio(kWhite, kBlack), 21, 1e-4);
    EXPECT_FLOAT_EQ(contrast_ratio(hex("#777777"), hex("#777777")), 1);
    EXPECT_NEAR(contrast_ratio(hex("#0078d4"), kBlack), 4.6, 0.05);
}

TEST(ColourMaths, EnsureContrastSteps) {
    struct Case {
        Colour c, bg;
        float ratio;
    };
    const Case cases[] = {
        {hex("#777777"), kWhite, 4.5f},
        {hex("#777777"), kBlack, 7.0f},
        {hex("#0078d4"), hex("#f0f0f0"), 4.5f},
        {hex("#60cdff"), hex("#393939"), 7.0f},
    };
    for (const Case& c : cases) {
        const Colour got = ensure_contrast(c.c, c.bg, c.ratio);
        EXPECT_GE(contrast_ratio(got, c.bg), c.ratio) << colour_hex(c.c);
        // One step less would not have read: the colour moved no further than needed.
        const bool dark_bg = to_oklab(c.bg)[0] < 0.6f;
        // Undoes one 0.01 step towards the background. The half point of slack is needed because
        // the steps are coarse and colours round to whole bytes, so the ratio just before the last
        // step isn't known exactly.
        EXPECT_LT(contrast_ratio(shift_lightness(got, dark_bg ? -0.01f : 0.01f), c.bg), c.ratio + 0.5f);
    }
    // Already readable: unchanged, alpha included.
    EXPECT_EQ(ensure_contrast(Colour{0, 0, 0, 128}, kWhite, 1.0f), (Colour{0, 0, 0, 128}));
    // Each +0.01 step from black rounds back to black; after 100 steps the dark fallback is white.
    EXPECT_EQ(ensure_contrast(kBlack, kBlack, 4.5f), kWhite);
    // On a light background the search goes darker instead, so white on white has to end on
    // something readable.
    EXPECT_GE(contrast_ratio(ensure_contrast(kWhite, kWhite, 4.5f), kWhite), 4.5f);
}

TEST(ColourMaths, InkForPicksTheBetterReadingInk) {
    struct Case {
        std::string_view c;
        Colour want;
    };
    const Case cases[] = {
        {"#0078d4", kBlack},  // about 4.6 against black, 4.5 against white: black
        {"#000000", kWhite}, {"#ffffff", kBlack}, {"#1c71d8", kWhite},
        {"#60cdff", kBlack}, {"#3ecf8e", kBlack}, {"#7e4fd0", kWhite},
    };
    for (const Case& c : cases) EXPECT_EQ(ink_for(hex(c.c)), c.want) << c.c;
}

TEST(ColourMaths, WithAlphaPremultipliesRoundedToNearest) {
    struct Case {
        Colour c;
        std::uint8_t a;
        Colour want;
    };
    // 0x97 at alpha 64 is 151 * 64 / 255 = 37.9, stored as 38. The two rows with 1 sit on either
    // side of the rounding edge: 127 / 255 is just under one half and gives 0, 128 / 255 is just
    // over and gives 1.
    const Case cases[] = {
        {kWhite, 160, Colour{160, 160, 160, 160}},
        {Colour{255, 0, 0, 255}, 128, Colour{128, 0, 0, 128}},
        {Colour{0x34, 0x97, 0xff, 255}, 64, Colour{13, 38, 64, 64}},
        {Colour{1, 1, 1, 255}, 127, Colour{0, 0, 0, 127}},
        {Colour{1, 1, 1, 255}, 128, Colour{1, 1, 1, 128}},
        {kBlack, 0, kTransparent},
    };
    for (const Case& c : cases) EXPECT_EQ(with_alpha(c.c, c.a), c.want) << int(c.a);
}

TEST(ColourMaths, OklabRoundTripsEveryGrey) {
    for (int v = 0; v < 256; ++v) {
        const Colour c = Colour::opaque(v, v, v);
        const auto lab = to_oklab(c);
        // Exact equality for all 256 greys: a trip through OKLab may not shift a byte, or repeated
        // adjustments would drift.
        EXPECT_EQ(from_oklab(lab[0], lab[1], lab[2]), c) << v;
        EXPECT_NEAR(lab[1], 0, 1e-3);
    }
}

}  // namespace
}  // namespace kzo::ui::theme
