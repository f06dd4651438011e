#pragma once
// Turning outside language tags (the user's preferences, a stored setting, a phone browser's
// Accept-Language) into a language of the table, and telling which languages are written right to left.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "i18n/language_table.hpp"

namespace kzo::i18n {

// Longest accepted tag after trimming, in bytes.
inline constexpr std::size_t kMaxLanguageTagBytes = 128;

// Reads one environment variable; none when it is not set.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;
// The process environment.
EnvLookup process_environment();

// Candidate tags of a tag, most specific first, lower case with "-" ("zh-TW" -> zh-tw, zh-hant, zh).
std::vector<std::string> language_candidates(std::string_view tag);

// The table language whose code equals the tag (ASCII case-insensitive); "en" always matches, "pseudo" and
// languages not embedded never do.
std::optional<std::size_t> match_language_tag(const LanguageTable& table, std::string_view tag);

// The table language for one preferred tag: trimmed, at most 128 bytes, "C"/"POSIX" giving "en", then the
// first candidate that matches.
std::optional<std::size_t> negotiate_language(const LanguageTable& table, std::string_view tag);

// Two ASCII letters or three ASCII digits.
bool is_region_subtag(std::string_view subtag);
// The script a language implies in a region ("sr", "me" -> "latn"); both compared in lower case.
std::optional<std::string_view> region_script(std::string_view language, std::string_view region);

// Whether the table language at the index (or "en" when the index is not below count) is written right to
// left.
bool parse_language_tag(const LanguageTable& table, std::size_t count, std::size_t index);
// The same rules for any tag.
bool is_right_to_left_tag(std::string_view tag);

// The user's interface languages in order of preference: each entry of LANGUAGE (colon-separated), then
// LC_ALL, LC_MESSAGES and LANG; empty values left out. Each name loses its code set and modifier
// ("pt_BR.UTF-8" -> "pt-BR"), except that "@latin" and "@cyrillic" become the script ("sr_RS@latin" ->
// "sr-Latn-RS"); "C" and "POSIX" stay as they are and stand for English.
std::vector<std::string> preferred_ui_languages(const EnvLookup& env);

// The first preferred language that negotiates to a table language; 0 ("en") when none does.
std::size_t system_language_index(const LanguageTable& table, const std::vector<std::string>& preferred);
// The same for the process table and the process environment, computed once and kept.
std::size_t system_language_index();

}  // namespace kzo::i18n
