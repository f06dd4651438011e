#pragma once
// Where UTF-8 text may be cut: extended grapheme clusters (carets, deletion, password bullets), words
// (Ctrl+arrows, Ctrl+Backspace, double clicks) and line-break opportunities (wrapping), all through ICU's
// break iterators and all as byte offsets into the text.

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

namespace kzo::ui {

// Every grapheme boundary, 0 and text.size() included (just {0} for empty text).
std::vector<std::size_t> grapheme_boundaries(std::string_view text);
std::size_t grapheme_count(std::string_view text);
// The boundary after / before `pos`; pos itself is first moved back onto a boundary.
std::size_t next_grapheme(std::string_view text, std::size_t pos);
std::size_t prev_grapheme(std::string_view text, std::size_t pos);
// The grapheme boundary at or before `pos`.
std::size_t grapheme_floor(std::string_view text, std::size_t pos);

// Ctrl+Left / Ctrl+Backspace: the start of the word at or before `pos`, skipping the spaces and punctuation
// just before it. Ctrl+Right / Ctrl+Delete: the end of the word at or after `pos`.
std::size_t prev_word_start(std::string_view text, std::size_t pos);
std::size_t next_word_end(std::string_view text, std::size_t pos);
// The word (or run of non-word characters) containing `pos`: what a double click selects.
std::pair<std::size_t, std::size_t> word_at(std::string_view text, std::size_t pos);

// Offsets where a new line may begin (ICU line breaking: no break before "。", none inside a word ...),
// in increasing order, text.size() included and 0 left out.
std::vector<std::size_t> line_break_opportunities(std::string_view text);

}  // namespace kzo::ui
