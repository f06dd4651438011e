#pragma once
// Case mapping of whole texts, for comparisons that must see names as a case-insensitive file system does.

#include <cstddef>
#include <string>
#include <string_view>

namespace kzo::i18n {

// Full Unicode lower-casing of UTF-8 text (invalid sequences become U+FFFD first); a final capital sigma
// becomes "ς".
std::string lower_text(std::string_view text);
// The same, appended to `out` (ASCII, with the caseless marks and spaces formatted cells carry, without a
// text of its own: the list lowers every name it sorts and every cell it filters).
void append_lower_text(std::string& out, std::string_view text);
// The same, of `text` from byte `from` on, in place: a cell written at the end of a column's texts is
// lowered where it lies.
void lower_tail(std::string& text, std::size_t from);
// The text with its first character in title case (where its script has cases; the rest unchanged): a
// clause worded to follow a colon, shown as a sentence of its own.
std::string sentence_start(std::string_view text);

}  // namespace kzo::i18n
