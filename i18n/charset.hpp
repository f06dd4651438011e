#pragma once
// Texts in a named character encoding turned into UTF-8.

#include <optional>
#include <string>
#include <string_view>

namespace kzo::i18n {

// The bytes decoded from the encoding (any label ICU knows) into UTF-8, malformed sequences as U+FFFD;
// none when the encoding is unknown.
std::optional<std::string> decode_with_charset(std::string_view bytes, const std::string& charset);

}  // namespace kzo::i18n
