#pragma once
// UTF-8 checks and Unicode white-space trimming shared by readers of outside text.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kzo::platform {

// Length of the well-formed sequence starting at text[i] (1 for ASCII), 0 when there is none.
std::size_t utf8_sequence_length(std::string_view text, std::size_t i);
// Decodes the well-formed sequence at text[i] into cp; returns its length, 0 when there is none.
std::size_t decode_utf8(std::string_view text, std::size_t i, char32_t& cp);

// Appends the code point's UTF-8 bytes (the caller passes a valid scalar value).
void append_utf8(std::string& out, char32_t cp);

// ASCII-only case mapping and comparison: letters outside ASCII are left as they are.
constexpr char ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
constexpr char ascii_upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
// 0 to 15 for a hexadecimal digit of either case; -1 for any other character.
constexpr int hex_digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
// Each byte as two lower-case hexadecimal digits.
std::string lower_hex(std::string_view bytes);
// Each "%" with two hexadecimal digits as the byte they give; any other "%" kept as written.
std::string percent_decoded(std::string_view text);
// Decoded only when every "%" has two hexadecimal digits and none gives a NUL byte; none otherwise.
std::optional<std::string> strictly_percent_decoded(std::string_view text);
// The local path of "file:///p", "file://localhost/p" or "file:/p" (scheme and host in any case), its
// escapes undone strictly; none for another host, a relative path, a query or fragment, or a bad escape.
std::optional<std::string> file_uri_path(std::string_view uri);
std::string to_ascii_lower(std::string_view text);
std::string to_ascii_upper(std::string_view text);
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b);
// Without ASCII blanks (space, tab, CR, LF, FF, VT) at both ends.
std::string_view trim_ascii_whitespace(std::string_view text);

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

struct CodePoint {
    char32_t value = 0;
    std::size_t length = 0;  // bytes taken; 1 for a byte that starts no well-formed sequence
};

// The code point at text[pos] (pos < text.size()). A malformed sequence yields U+FFFD for its first byte,
// so a walk always moves on.
CodePoint next_code_point(std::string_view text, std::size_t pos);
// Number of code points, counting each malformed byte as one.
std::size_t code_point_count(std::string_view text);
// True when the text is exactly one well-formed code point.
bool is_single_character(std::string_view text);

// The bytes with each one that starts no well-formed sequence replaced by U+FFFD (names and paths from
// outside, made fit for a text).
std::string lossy_utf8(std::string_view bytes);

// The text between double quotes with the escapes a debug view, a log or an error text shows: \" \\ \n \r
// \t \0, \u{hex} for the other C0 and C1 controls and DEL, \u{fffd} for each byte that is no UTF-8;
// everything else as it is.
std::string debug_quoted(std::string_view text);

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view text);

// Unicode White_Space (ASCII blanks, U+0085, U+00A0, U+1680, U+2000-U+200A, U+2028, U+2029, U+202F,
// U+205F, U+3000) removed at the end, at the start, or both. Invalid sequences are left alone.
std::string_view trim_unicode_space_end(std::string_view text);
std::string_view trim_unicode_space_start(std::string_view text);
std::string_view trim_unicode_space(std::string_view text);

}  // namespace kzo::platform
