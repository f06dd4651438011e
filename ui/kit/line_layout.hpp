#pragma once
// Breaking interface text into rows that fit a width the way native text wraps in every language: between
// words in alphabetic scripts, between characters in Chinese and Japanese, never inside a Latin word or
// number when a space is near, and never with closing punctuation or small kana at the start of a row.

#include <string>
#include <string_view>
#include <vector>

#include "ui/core/context.hpp"
#include "ui/core/text/text.hpp"

namespace kzo::ui {

// U+3000..U+303F, kana, the CJK ideograph blocks and the full-width forms.
bool is_cjk(char32_t c);
// Every character of the piece is one a row may not begin with ("。", "）", small kana, ",", ")" ...).
bool cannot_start_line(std::string_view piece);

// Every source line gives at least one row; a row whose first cluster alone is too wide stays over-wide.
std::vector<std::string> layout_lines(Context& ctx, std::string_view text, const FontId& font,
                                      float max_width);
// Joins the lines of each paragraph ("\n\n" between paragraphs): with a space, or with none between two
// pieces of text written without spaces.
std::string reflow_paragraphs(std::string_view text);

}  // namespace kzo::ui
