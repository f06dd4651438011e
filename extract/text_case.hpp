#pragma once
// Case folding and lossy decoding of names that come from archives and folders.

#include <filesystem>
#include <string>
#include <string_view>

#include "i18n/text_case.hpp"
#include "platform/text/text.hpp"

namespace kzo::extract {

// Full Unicode lower-casing of UTF-8 text (invalid sequences become U+FFFD first).
using i18n::lower_text;
// The text with every invalid UTF-8 sequence replaced by U+FFFD.
using platform::lossy_utf8;
// A path's file name as lossy UTF-8 text; empty when it has none.
std::string file_name_text(const std::filesystem::path& path);
// Whether `text` ends with `ending`, both taken as they are.
bool ends_with(std::string_view text, std::string_view ending);

}  // namespace kzo::extract
