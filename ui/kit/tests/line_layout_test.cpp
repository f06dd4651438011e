// Rows as a reader sees them: words kept whole, Chinese broken between characters but never before a
// closing mark, hard line breaks kept, and hard-wrapped paragraphs joined before wrapping.

#include "ui/kit/line_layout.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ui/kit/ui_text.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::ui {
namespace {

using Rows = std::vector<std::string>;

TEST(LineLayout, RowsForAWidth) {
    testing::Harness h;
    Context& ctx = h.ctx();
    const FontId font = ui_font();
    auto w = [&](std::string_view s) { return text_width(ctx, font, s); };
    struct Case {
        const char* text;
        float width;
        Rows rows;
    } cases[] = {
        {"Hello world", std::max(w("Hello"), w("world")) + 1, {"Hello", "world"}},
        {"Hello world", w("Hello world"), {"Hello world"}},
        {"abcdefghij", w("abcde") + 0.5f, {"abcde", "fghij"}},
        {"abc 中def", w("abc 中d") + 0.5f, {"abc", "中def"}},
        {"下载完成。", w("下载完成") + 0.5f, {"下载完", "成。"}},
        {"W", 1, {"W"}},
        {"", 100, {""}},
        {"a\n\nb", 100, {"a", "", "b"}},
        {"a\n", 100, {"a", ""}},
        {"first\r\nsecond", 100, {"first", "second"}},
    };
    for (const auto& c : cases) EXPECT_EQ(layout_lines(ctx, c.text, font, c.width), c.rows) << c.text;
}

// A line of one endless word (a long log line in a report) is cut into rows that each fit and together
// give it back, and measuring it costs a few times its size, not its size for every row.
TEST(LineLayout, AnEndlessWordCostsWhatItsRowsCost) {
    testing::Harness h;
    Context& ctx = h.ctx();
    const FontId font = ui_font();
    std::string word;
    while (word.size() < 60'000) word += "abcdefghij\xC3\xA9";
    const std::string text = "a " + word + " end";
    const float width = 300;
    const std::uint64_t before = ctx.fonts().shaped_bytes();
    const Rows rows = layout_lines(ctx, text, font, width);
    EXPECT_LT(ctx.fonts().shaped_bytes() - before, 40 * text.size());
    ASSERT_GT(rows.size(), 100u);
    std::string joined;
    for (const std::string& row : rows) {
        EXPECT_LE(text_width(ctx, font, row), width) << row;
        joined += row;
    }
    std::erase(joined, ' ');
    EXPECT_EQ(joined, "a" + word + "end");
}

TEST(LineLayout, WhatMayNotStartARow) {
    struct Case {
        const char* piece;
        bool refused;
    } cases[] = {{"。", true},   {"）", true},  {"ょ", true}, {",", true},  {"%", true},
                 {"。」", true}, {"下", false}, {"a", false}, {"(", false}, {"", false}};
    for (const auto& c : cases) EXPECT_EQ(cannot_start_line(c.piece), c.refused) << c.piece;
    EXPECT_TRUE(is_cjk(U'下'));
    EXPECT_TRUE(is_cjk(U'（'));
    EXPECT_FALSE(is_cjk(U'a'));
}

TEST(LineLayout, ReflowJoinsTheLinesOfEachParagraph) {
    struct Case {
        const char* text;
        const char* joined;
    } cases[] = {
        {"line one\nline two\n\nnext", "line one line two\n\nnext"},
        {"下载\n完成", "下载完成"},
        {"下载\nOK", "下载 OK"},
        {"下载\n（完成）", "下载（完成）"},
        {"  padded \n\u3000wide\u3000", "padded wide"},
        {"a\n\n\nb", "a\n\nb"},
    };
    for (const auto& c : cases) EXPECT_EQ(reflow_paragraphs(c.text), c.joined) << c.text;
}

}  // namespace
}  // namespace kzo::ui
