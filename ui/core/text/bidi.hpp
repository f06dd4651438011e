#pragma once
// Bidirectional text through fribidi: embedding levels of a paragraph with an explicit direction (isolates
// U+2066..U+2069 included), the line rule that sends trailing blanks to the paragraph level, and the visual
// order of a line's pieces.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "ui/core/text/text.hpp"

namespace kzo::ui {

// One level per code point of `text` (a paragraph: no line separators inside); even is left to right.
std::vector<std::uint8_t> bidi_levels(std::u32string_view text, Dir paragraph);

// Rule L1 for one line [begin, end) of the paragraph: blanks and isolate or embedding controls at the
// line's end take the paragraph level, so they sit at the line's far end whatever text precedes them.
void reset_trailing_levels(std::u32string_view text, std::span<std::uint8_t> levels, std::size_t begin,
                           std::size_t end, Dir paragraph);

// The direction of a paragraph written in UTF-8, as its first strong character gives it (rules P2 and P3,
// isolated runs skipped); `otherwise` when it has none.
Dir paragraph_direction(std::string_view utf8, Dir otherwise);

// Rule L2: the visual order of pieces with these levels (index of the piece shown first, then the next ...).
std::vector<std::size_t> visual_order(std::span<const std::uint8_t> levels);

}  // namespace kzo::ui
