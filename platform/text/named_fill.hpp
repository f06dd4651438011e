#pragma once
// Filling the "{name}" placeholders of a message with plain values: the one cutter under both the English of
// the program's own sentences and the interface language's wording, which adds its marks on top.

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kzo::platform {

struct NamedText {
    std::string_view name;
    std::string_view value;
};

// A run of the message as written, or the value put in for one placeholder.
struct PatternPiece {
    bool is_value = false;
    std::string_view text;
};

// The pattern cut at its placeholders, each known one as its value (the first pair of that name wins). An
// unknown placeholder stays as written, a "{" never closed too; braces are not escaped.
std::vector<PatternPiece> pattern_pieces(std::string_view pattern, std::span<const NamedText> values);

// The pieces joined: each placeholder filled, nothing added.
std::string fill_named(std::string_view pattern, std::span<const NamedText> values);
std::string fill_named(std::string_view pattern, std::initializer_list<NamedText> values);

// Views of owned name/value pairs, for the fillers; the pairs must outlive them.
std::vector<NamedText> named_texts(const std::vector<std::pair<std::string, std::string>>& values);

}  // namespace kzo::platform
