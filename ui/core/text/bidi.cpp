/*
 * Works out bidirectional levels and display order on top of fribidi's character classes. A
 * paragraph first gets a level per code point; once lines are cut, the blanks ending a line are
 * sent back to the paragraph level, and the line's pieces are then ordered from the levels that
 * result. The reset has to come before the ordering because it changes the values the ordering
 * reads. The direction guess stands apart: it reads UTF-8 directly and uses no levels.
 */
#include "ui/core/text/bidi.hpp"

#include <fribidi.h>

#include <algorithm>

#include "platform/text/text.hpp"

namespace kzo::ui {

std::vector<std::uint8_t> bidi_levels(std::u32string_view text, Dir paragraph) {
    const auto n = static_cast<FriBidiStrIndex>(text.size());
    // Filled with the paragraph's own level first, so an empty text or a fribidi failure still
    // returns one usable level per code point.
    std::vector<std::uint8_t> out(text.size(), paragraph == Dir::Rtl ? 1 : 0);
    if (n == 0) return out;
    std::vector<FriBidiChar> chars(text.begin(), text.end());
    std::vector<FriBidiCharType> types(text.size());
    std::vector<FriBidiBracketType> brackets(text.size());
    std::vector<FriBidiLevel> levels(text.size());
    fribidi_get_bidi_types(chars.data(), n, types.data());
    fribidi_get_bracket_types(chars.data(), n, types.data(), brackets.data());
    FriBidiParType dir = paragraph == Dir::Rtl ? FRIBIDI_PAR_RTL : FRIBIDI_PAR_LTR;
    if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), n, &dir, levels.data()) == 0)
        return out;
    std::transform(levels.begin(), levels.end(), out.begin(),
                   [](FriBidiLevel l) { return static_cast<std::uint8_t>(l); });
    return out;
}

namespace {
bool resets_at_line_end(char32_t c) {
    // Blanks (B, S and WS classes) and the explicit controls, which rule X9 leaves behind as boundary
    // neutrals.
    switch (fribidi_get_bidi_type(c)) {
        case FRIBIDI_TYPE_WS:
        case FRIBIDI_TYPE_SS:
        case FRIBIDI_TYPE_BS:
        case FRIBIDI_TYPE_LRI:
        case FRIBIDI_TYPE_RLI:
        case FRIBIDI_TYPE_FSI:
        case FRIBIDI_TYPE_PDI:
        case FRIBIDI_TYPE_LRE:
        case FRIBIDI_TYPE_RLE:
        case FRIBIDI_TYPE_LRO:
        case FRIBIDI_TYPE_RLO:
        case FRIBIDI_TYPE_PDF:
        case FRIBIDI_TYPE_BN:
            return true;
        default:
            return false;
    }
}
}  // namespace

void reset_trailing_levels(std::u32string_view text, std::span<std::uint8_t> levels, std::size_t begin,
                           std::size_t end, Dir paragraph) {
    const std::uint8_t base = paragraph == Dir::Rtl ? 1 : 0;
    end = std::min({end, text.size(), levels.size()});
    // In a right-to-left paragraph "ab cd" has levels 2 2 2 2 2. If the line ends after the blank,
    // its levels become 2 2 1, which shows the blank to the left of "ab".
    for (std::size_t i = end; i > begin && resets_at_line_end(text[i - 1]); --i) levels[i - 1] = base;
}

Dir paragraph_direction(std::string_view utf8, Dir otherwise) {
    int isolates = 0;
    for (std::size_t pos = 0; pos < utf8.size();) {
        const platform::CodePoint cp = platform::next_code_point(utf8, pos);
        // Stepping at least one byte keeps the loop moving even if a decoded length is zero.
        pos += std::max<std::size_t>(cp.length, 1);
        const FriBidiCharType type = fribidi_get_bidi_type(cp.value);
        if (type == FRIBIDI_TYPE_LRI || type == FRIBIDI_TYPE_RLI || type == FRIBIDI_TYPE_FSI) {
            ++isolates;
        } else if (type == FRIBIDI_TYPE_PDI) {
            // A closing control with no open isolate is ignored; a negative count would hide every
            // later strong character.
            isolates = std::max(isolates - 1, 0);
        } else if (isolates == 0 && type == FRIBIDI_TYPE_LTR) {
            return Dir::Ltr;
        } else if (isolates == 0 && (type == FRIBIDI_TYPE_RTL || type == FRIBIDI_TYPE_AL)) {
            return Dir::Rtl;
        }
    }
    return otherwise;
}

// Levels 0 1 2 2 1 start as 0 1 2 3 4. Level 2 reverses the middle pair to 0 1 3 2 4, then level 1
// reverses the last four to 0 4 2 3 1.
std::vector<std::size_t> visual_order(std::span<const std::uint8_t> levels) {
    std::vector<std::size_t> order(levels.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    if (levels.empty()) return order;
    const std::uint8_t highest = *std::max_element(levels.begin(), levels.end());
    std::uint8_t lowest_odd = 255;
    for (auto l : levels) {
        if ((l & 1) != 0) lowest_odd = std::min(lowest_odd, l);
    }
    // With no odd level nothing runs right to left, so logical order stands.
    if (lowest_odd == 255) return order;
    // From the highest level down to the lowest odd one, reverse every run at that level or above.
    for (int level = highest; level >= lowest_odd; --level) {
        std::size_t i = 0;
        while (i < order.size()) {
            if (levels[order[i]] < level) {
                ++i;
                continue;
            }
            std::size_t j = i;
            while (j < order.size() && levels[order[j]] >= level) ++j;
            std::reverse(order.begin() + static_cast<std::ptrdiff_t>(i),
                         order.begin() + static_cast<std::ptrdiff_t>(j));
            i = j;
        }
    }
    return order;
}

}  // namespace kzo::ui
