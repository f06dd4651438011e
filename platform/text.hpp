#pragma once
// UTF-8 checks and Unicode white-space trimming shared by readers of outside text.

#include <string_view>

namespace kzo::platform {

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view text);

// Unicode White_Space (ASCII blanks, U+0085, U+00A0, U+1680, U+2000-U+200A, U+2028, U+2029, U+202F,
// U+205F, U+3000) removed at the end, at the start, or both. Invalid sequences are left alone.
std::string_view trim_unicode_space_end(std::string_view text);
std::string_view trim_unicode_space_start(std::string_view text);
std::string_view trim_unicode_space(std::string_view text);

}  // namespace kzo::platform
