#pragma once
// Reading a large document for a few of its top-level members.

#include <cstddef>
#include <expected>
#include <functional>
#include <span>
#include <string_view>

#include "json/error.hpp"
#include "json/reader.hpp"
#include "json/value.hpp"

namespace kzo::json {

// A large array in a member not kept is checked by `threads` threads, each from a line start that looks
// like one of its elements; a start that proves not to be one is checked again from the last sure point, so
// the same texts pass and fail. Only when at least `from_bytes` bytes are left at the array.
struct StretchOptions {
    std::size_t threads = 1;
    std::size_t from_bytes = 8 << 20;
    // Called from those threads as each passes ParseOptions::progress_step bytes, with the range
    // [from, to) it has checked (none of it is read again unless the text fails).
    std::function<void(std::size_t, std::size_t)> on_range_passed = {};
};

// As parse(), with the same errors; when the value is an object, only its members named in `keep` are kept,
// the others are read as strictly but not stored, so a large member costs no memory.
std::expected<Value, Error> parse_keeping(std::string_view text, const ParseOptions& options,
                                          std::span<const std::string_view> keep,
                                          const StretchOptions& stretches = {});

}  // namespace kzo::json
