/*
 * Pins the byte offsets at which UTF-8 text may be divided: between graphemes, at word edges and
 * at line wraps. Every expected number is a byte offset, not a character count, so multi-byte
 * letters make the numbers jump. The functions are called directly on strings, with no font or
 * layout involved.
 */
#include "ui/core/text/text_breaks.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kzo::ui {
namespace {

TEST(TextBreaks, GraphemesKeepMarksAndSequencesWhole) {
    struct Case {
        std::string text;
        // Includes both 0 and the text's size, so there is one more boundary than graphemes; empty
        // text has just {0} and counts 0.
        std::vector<std::size_t> boundaries;
    };
    const std::vector<Case> cases = {
        {"", {0}},
        {"ab", {0, 1, 2}},
        {"e\u0301x", {0, 3, 4}},                  // e + combining acute
        {"\u05e9\u05b8\u05c1\u05dc", {0, 6, 8}},  // shin with qamats and shin dot, then lamed
        {"\U0001F1E9\U0001F1EA!", {0, 8, 9}},     // a flag is two regional indicators
        {"\U0001F469\u200D\U0001F4BB", {0, 11}},  // a ZWJ sequence
        {"a\r\nb", {0, 1, 3, 4}},                 // CR LF stays together
    };
    for (const auto& c : cases) {
        EXPECT_EQ(grapheme_boundaries(c.text), c.boundaries) << c.text;
        EXPECT_EQ(grapheme_count(c.text), c.boundaries.size() - 1) << c.text;
    }
}

TEST(TextBreaks, StepsMoveByWholeGraphemesFromAnyOffset) {
    const std::string t = "e\u0301x";  // boundaries 0, 3, 4
    EXPECT_EQ(next_grapheme(t, 0), 3u);
    EXPECT_EQ(next_grapheme(t, 1), 3u) << "from inside a grapheme to its end";
    EXPECT_EQ(next_grapheme(t, 4), 4u);
    EXPECT_EQ(prev_grapheme(t, 4), 3u);
    EXPECT_EQ(prev_grapheme(t, 3), 0u);
    EXPECT_EQ(prev_grapheme(t, 2), 0u);
    EXPECT_EQ(prev_grapheme(t, 0), 0u);
    EXPECT_EQ(grapheme_floor(t, 2), 0u);
    // An offset past the end is clamped to the text's size.
    EXPECT_EQ(grapheme_floor(t, 99), 4u);
}

TEST(TextBreaks, WordStepsSkipSpacesAndPunctuation) {
    const std::string t = "hello,  big world";
    //                     0    5 6 8  11  17
    EXPECT_EQ(prev_word_start(t, t.size()), 12u);
    EXPECT_EQ(prev_word_start(t, 12), 8u) << "back over the spaces to the word before them";
    EXPECT_EQ(prev_word_start(t, 8), 0u) << "back over \",  \" to hello";
    EXPECT_EQ(prev_word_start(t, 3), 0u);
    EXPECT_EQ(prev_word_start(t, 0), 0u);
    EXPECT_EQ(next_word_end(t, 0), 5u);
    // Starting on the comma, it skips the punctuation and both blanks, then runs through "big" to
    // 11.
    EXPECT_EQ(next_word_end(t, 5), 11u);
    EXPECT_EQ(next_word_end(t, 13), 17u);
    EXPECT_EQ(next_word_end(t, 17), 17u);
    // The pair is half-open: "big" is bytes 8 to 10.
    EXPECT_EQ(word_at(t, 9), (std::pair<std::size_t, std::size_t>{8, 11}));
    // Hebrew words are words too.
    const std::string h = "\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd";
    // Four two-byte letters and a blank put the second word at 9.
    EXPECT_EQ(prev_word_start(h, h.size()), 9u);
}

TEST(TextBreaks, NoLineStartsWithAClosingFullStop) {
    const std::string t = "\u4e0b\u8f7d\u5b8c\u6210\u3002";  // 下载完成。, three bytes each
    // 12 is absent because the full stop starts there; 15, the end of the text, counts as an
    // opportunity.
    EXPECT_EQ(line_break_opportunities(t), (std::vector<std::size_t>{3, 6, 9, 15}))
        << "a break between any two Han characters but none before 。";
    // The break comes after the blank, at 4, so the blank stays with "one".
    EXPECT_EQ(line_break_opportunities("one two"), (std::vector<std::size_t>{4, 7}));
}

}  // namespace
}  // namespace kzo::ui
