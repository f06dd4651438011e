#include "ui/core/text/bidi.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kzo::ui {
namespace {

using Levels = std::vector<std::uint8_t>;

TEST(Bidi, LevelsFollowTheExplicitParagraphDirection) {
    struct Case {
        std::u32string text;
        Dir dir;
        Levels levels;
    };
    const std::vector<Case> cases = {
        {U"ab", Dir::Ltr, {0, 0}},
        {U"ab", Dir::Rtl, {2, 2}},
        {U"\u05d0\u05d1", Dir::Ltr, {1, 1}},
        {U"\u05d0\u05d1", Dir::Rtl, {1, 1}},
        {U"a \u05d0\u05d1 b", Dir::Ltr, {0, 0, 1, 1, 0, 0}},
        // Digits after Hebrew stay left to right inside the right-to-left run.
        {U"\u05d0 12", Dir::Rtl, {1, 1, 2, 2}},
        // An isolate keeps its content from the text around it; the controls take the outer level.
        {U"\u05d0 \u2066ab\u2069", Dir::Rtl, {1, 1, 1, 2, 2, 1}},
        {U"a\u2067\u05d0!\u2069", Dir::Ltr, {0, 0, 1, 1, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bidi_levels(c.text, c.dir), c.levels) << "case " << (&c - cases.data());
    }
}

// A paragraph's first strong letter gives its direction; neutrals, digits and isolated runs give none.
TEST(Bidi, AParagraphRunsInTheDirectionOfItsFirstLetter) {
    struct Case {
        std::string text;
        Dir otherwise, dir;
    };
    const std::vector<Case> cases = {
        {"\u2022 Faster", Dir::Rtl, Dir::Ltr},
        {"\u2022 \u0623\u0633\u0631\u0639 downloads", Dir::Ltr, Dir::Rtl},
        {"\u05d0 and a", Dir::Ltr, Dir::Rtl},
        {"12 - 34", Dir::Rtl, Dir::Rtl},
        {"12 - 34", Dir::Ltr, Dir::Ltr},
        {"", Dir::Rtl, Dir::Rtl},
        {"\u2067\u0623\u0633\u0631\u0639\u2069 first", Dir::Rtl, Dir::Ltr},
        {"\u2066abc\u2069 \u05d0", Dir::Ltr, Dir::Rtl},
        {"\xff\xfe a", Dir::Rtl, Dir::Ltr},  // bytes that are no UTF-8 are passed over
    };
    for (const auto& c : cases)
        EXPECT_EQ(paragraph_direction(c.text, c.otherwise), c.dir) << "case " << (&c - cases.data());
}

TEST(Bidi, VisualOrderReversesRightToLeftRuns) {
    struct Case {
        Levels levels;
        std::vector<std::size_t> order;
    };
    const std::vector<Case> cases = {
        {{}, {}},
        {{0, 0, 0}, {0, 1, 2}},
        {{1, 1, 1}, {2, 1, 0}},
        {{0, 1, 1, 0}, {0, 2, 1, 3}},
        {{1, 1, 2, 2, 1}, {4, 2, 3, 1, 0}},  // numbers inside Hebrew: the inner run reads left to right
        {{0, 1, 2, 2, 1, 0}, {0, 4, 2, 3, 1, 5}},
    };
    for (const auto& c : cases) EXPECT_EQ(visual_order(c.levels), c.order);
}

TEST(Bidi, BlanksAtALineEndTakeTheParagraphLevel) {
    const std::u32string t = U"a \u05d0\u05d1 \u2069";
    Levels lv = {0, 0, 1, 1, 1, 1};
    reset_trailing_levels(t, lv, 0, t.size(), Dir::Ltr);
    EXPECT_EQ(lv, (Levels{0, 0, 1, 1, 0, 0}));
    // A wrapped line of a right-to-left paragraph: the blank at the wrap goes to the paragraph level.
    Levels wrapped = {2, 2, 2, 2, 2};
    reset_trailing_levels(U"ab cd", wrapped, 0, 3, Dir::Rtl);
    EXPECT_EQ(wrapped, (Levels{2, 2, 1, 2, 2}));
}

}  // namespace
}  // namespace kzo::ui
