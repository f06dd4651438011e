#pragma once
// Filling "{name}" placeholders of a translated message, and the bidirectional isolates that keep inserted
// values from disturbing right-to-left text.

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "platform/text/named_fill.hpp"

namespace kzo::i18n {

// Bidirectional marks.
inline constexpr char32_t kLre = 0x202A;
inline constexpr char32_t kRle = 0x202B;
inline constexpr char32_t kPdf = 0x202C;
inline constexpr char32_t kLro = 0x202D;
inline constexpr char32_t kRlo = 0x202E;
inline constexpr char32_t kLri = 0x2066;
inline constexpr char32_t kRli = 0x2067;
inline constexpr char32_t kFsi = 0x2068;
inline constexpr char32_t kPdi = 0x2069;
inline constexpr char32_t kLrm = 0x200E;
inline constexpr char32_t kRlm = 0x200F;
inline constexpr char32_t kAlm = 0x061C;

using NamedValue = platform::NamedText;

// The pattern filled as `platform::fill_named` fills it. When the message holds a right-to-left letter or a
// value holds a bidirectional mark, every non-empty value is isolated: with FSI, or again with its own
// initiator when it already is one whole isolate. A left-to-right message with plain values gets no marks.
std::string format_named(std::string_view pattern, std::span<const NamedValue> values);
std::string format_named(std::string_view pattern, std::initializer_list<NamedValue> values);

// The opening mark (LRI for numbers, sizes, addresses, paths; FSI for names and free text), the text with its
// own embeddings and isolates balanced (stray closers dropped, open ones closed), and a closing PDI.
std::string isolate_text(char32_t opening, std::string_view text);

// True when the text starts with an isolate initiator whose closing PDI is its last character.
bool is_whole_isolate(std::string_view text);

// True when the text holds a character of bidirectional class R or AL.
bool contains_right_to_left(std::string_view text);

// The text without LRI, RLI, FSI and PDI, for places that cannot render isolates (console output, logs,
// window titles of some desktops).
std::string strip_isolates(std::string_view text);

}  // namespace kzo::i18n
