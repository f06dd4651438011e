#pragma once
// Count texts: an English pair (one, other) turned into the active language's form for a count, with the
// count written in the language's number format.

#include <cstdint>
#include <string>
#include <string_view>

#include "i18n/active_language.hpp"

namespace kzo::i18n {

// Both English texts carry "{n}"; other placeholders stay for format_named. The form comes from the first
// language of the chain with a "@plural" row for "one|other", rules and enough forms; else the English rule
// (1 takes `one`, every other count `other`). The count is grouped in every language, English included
// ("1,234 files"), and isolated with LRI.
std::string plural_text(const TextContext& context, std::uint64_t n, std::string_view one,
                        std::string_view other);
// In the active language.
std::string plural_text(std::uint64_t n, std::string_view one, std::string_view other);

}  // namespace kzo::i18n
