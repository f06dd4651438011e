#pragma once
// Reading a large document for a few of its top-level members.

#include <expected>
#include <span>
#include <string_view>

#include "json/error.hpp"
#include "json/reader.hpp"
#include "json/value.hpp"

namespace kzo::json {

// As parse(), with the same errors; when the value is an object, only its members named in `keep` are kept,
// the others are read as strictly but not stored, so a large member costs no memory.
std::expected<Value, Error> parse_keeping(std::string_view text, const ParseOptions& options,
                                          std::span<const std::string_view> keep);

}  // namespace kzo::json
