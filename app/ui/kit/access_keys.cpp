/*
 * Finds where a caption's access letter sits horizontally, so that a line can be drawn under it.
 * The character index is first turned into a byte range. Left to right, the widths of the prefix
 * and the letter give the answer; right to left, the line is laid out and the letter's glyph
 * cluster is looked up in it. The shorter overload fills in the active language's direction.
 */
#include "app/ui/kit/access_keys.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "i18n/active_language.hpp"
#include "platform/text.hpp"

namespace kzo::ui {

std::pair<float, float> access_letter_span(Context& ctx, const FontId& font, std::string_view text,
                                           std::size_t letter_index, float x, bool rtl) {
    // Prefix: the first letter_index characters; the letter: the next one (empty past the end).
    std::size_t begin = 0;
    // Steps by whole characters, as an index is no byte offset: in "éa" index 1 is byte 2. An
    // index past the end stops at text.size().
    for (std::size_t i = 0; i < letter_index && begin < text.size(); ++i) {
        begin += platform::next_code_point(text, begin).length;
    }
    char32_t letter = 0;
    std::size_t end = begin;
    if (begin < text.size()) {
        const auto c = platform::next_code_point(text, begin);
        letter = c.value;
        end = begin + c.length;
    }
    Fonts& fonts = ctx.fonts();
    const float measured = fonts.width(text.substr(begin, end - begin), font);
    if (!rtl) {
        const float x0 = x + fonts.width(text.substr(0, begin), font);
        // Both ends are inclusive: a letter 7 wide at 10 spans 10 to 16.
        return {x0, x0 + measured - 1};
    }
    // Right to left: the letter's glyph in the laid-out text, the (k + 1)-th of its kind in reading order
    // when it occurs k times in the prefix.
    std::size_t k = 0;
    for (std::size_t pos = 0; pos < begin;) {
        const auto c = platform::next_code_point(text, pos);
        if (c.value == letter) ++k;
        pos += c.length;
    }
    const auto block = fonts.line(text, font, std::nullopt, Dir::Rtl);
    if (letter != 0 && !block->rows.empty()) {
        std::vector<const Cluster*> same;
        for (const auto& c : block->rows.front().clusters) {
            if (c.byte_begin < block->text.size() &&
                platform::next_code_point(block->text, c.byte_begin).value == letter) {
                same.push_back(&c);
            }
        }
        // Byte order is reading order, whatever order the clusters came in: for index 3 of "abca"
        // k is 1, which picks the second "a".
        std::ranges::sort(same, {}, &Cluster::byte_begin);
        if (k < same.size()) {
            const float x0 = x + same[k]->x;
            const float w = std::max(std::round(same[k]->width), 1.0f);
            return {x0, x0 + w - 1};
        }
    }
    // No such cluster, or no letter at all: the span starts at the text's left edge.
    return {x, x + measured - 1};
}

std::pair<float, float> access_letter_span(Context& ctx, const FontId& font, std::string_view text,
                                           std::size_t letter_index, float x) {
    return access_letter_span(ctx, font, text, letter_index, x, i18n::active_language_is_right_to_left());
}

}  // namespace kzo::ui
