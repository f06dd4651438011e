/*
 * Cuts a message at its "{name}" placeholders and joins the pieces, in one pass from left to
 * right. pattern_pieces does the cutting and both fill_named forms end in it, so a value that
 * itself holds "{x}" is put in as it is and not filled again.
 */
#include "platform/text/named_fill.hpp"

#include <algorithm>

namespace kzo::platform {

// The pieces are views into the pattern and into the text behind the values, so both must outlive
// the returned vector.
std::vector<PatternPiece> pattern_pieces(std::string_view pattern, std::span<const NamedText> values) {
    std::vector<PatternPiece> pieces;
    std::size_t pos = 0;
    while (pos < pattern.size()) {
        const std::size_t open = pattern.find('{', pos);
        // With no "{" left, close takes npos from open; searching from open + 1 would wrap round
        // to position 0.
        const std::size_t close = open == std::string_view::npos ? open : pattern.find('}', open + 1);
        if (close == std::string_view::npos) {
            pieces.push_back({false, pattern.substr(pos)});
            break;
        }
        if (open > pos) pieces.push_back({false, pattern.substr(pos, open - pos)});
        // Only the next "}" ends a name, so a second "{" belongs to it: "{a{b}" looks up "a{b".
        const std::string_view name = pattern.substr(open + 1, close - open - 1);
        const auto value = std::ranges::find(values, name, &NamedText::name);
        if (value != values.end()) {
            pieces.push_back({true, value->value});
        } else {
            pieces.push_back({false, pattern.substr(open, close - open + 1)});
        }
        pos = close + 1;
    }
    return pieces;
}

std::string fill_named(std::string_view pattern, std::span<const NamedText> values) {
    std::string out;
    out.reserve(pattern.size() + 16);
    for (const PatternPiece& piece : pattern_pieces(pattern, values)) out.append(piece.text);
    return out;
}

std::string fill_named(std::string_view pattern, std::initializer_list<NamedText> values) {
    return fill_named(pattern, std::span<const NamedText>(values.begin(), values.size()));
}

std::vector<NamedText> named_texts(const std::vector<std::pair<std::string, std::string>>& values) {
    std::vector<NamedText> named;
    named.reserve(values.size());
    for (const auto& [name, value] : values) named.push_back({name, value});
    return named;
}

}  // namespace kzo::platform
