#pragma once
// The interface languages the program offers, by code: English first, then the catalogue's languages in
// byte order of their codes, each with its English name, its own name and the code of the flag it shows.
// Constant data searched in order; comparisons fold only ASCII letters.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kzo::i18n {

struct LanguageRow {
    std::string_view code;  // canonical: lower case, subtags after "-"
    std::string_view english_name;
    std::string_view native_name;
    std::string_view flag;  // a flag code: "gb", "es-ct", ...
};
inline constexpr std::size_t kLanguageRowCount = 87;
std::span<const LanguageRow, kLanguageRowCount> language_rows();

// The row whose code equals `code` up to ASCII case.
const LanguageRow* find_language(std::string_view code);
// find_language, else the first row whose code begins with the lowered code and "-" ("zh" finds "zh-hans").
const LanguageRow* find_language_or_variant(std::string_view code);
// The text before the first "-" or "_", in ASCII lower case.
std::string primary_language_subtag(std::string_view code);
// The English name of the code's primary subtag's row; the code itself when there is none.
std::string language_english_name(std::string_view code);

}  // namespace kzo::i18n
