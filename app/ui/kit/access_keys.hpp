#pragma once
// Where a caption's access letter is underlined.

#include <cstddef>
#include <string_view>
#include <utility>

#include "app/ui/core/context.hpp"
#include "app/ui/core/text.hpp"

namespace kzo::ui {

// The horizontal extent (x0, x1, both inclusive, pt) of the character at `letter_index` (counted in
// characters) of a one-line text whose left edge is at x. `rtl`: whether the interface is laid out right
// to left; the text is then laid out as a right-to-left paragraph and the letter found among its glyphs.
std::pair<float, float> access_letter_span(Context& ctx, const FontId& font, std::string_view text,
                                           std::size_t letter_index, float x, bool rtl);
// The same in the active interface language's direction.
std::pair<float, float> access_letter_span(Context& ctx, const FontId& font, std::string_view text,
                                           std::size_t letter_index, float x);

}  // namespace kzo::ui
