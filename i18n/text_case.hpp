#pragma once
// Case mapping of whole texts, for comparisons that must see names as a case-insensitive file system does.

#include <string>
#include <string_view>

namespace kzo::i18n {

// Full Unicode lower-casing of UTF-8 text (invalid sequences become U+FFFD first); a final capital sigma
// becomes "ς".
std::string lower_text(std::string_view text);
// The same, appended to `out` (plain ASCII without a text of its own: the list lowers every name it sorts).
void append_lower_text(std::string& out, std::string_view text);

}  // namespace kzo::i18n
