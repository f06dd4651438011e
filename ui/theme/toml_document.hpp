#pragma once
// TOML theme texts read into the same document value the JSON texts give, so one key reader serves both.

#include <expected>
#include <string>
#include <string_view>

#include "json/value.hpp"

namespace kzo::ui::theme {

// The document, or the TOML reader's own description of the first fault (with its line and column).
std::expected<json::Value, std::string> parse_toml_document(std::string_view text);

}  // namespace kzo::ui::theme
