#pragma once
// The strict JSON reader (RFC 8259) behind every file, line and message the program reads.

#include <cstddef>
#include <expected>
#include <functional>
#include <string_view>

#include "json/error.hpp"
#include "json/value.hpp"

namespace kzo::json {

struct ParseOptions {
    // Arrays and objects nested deeper than this fail with "recursion limit exceeded".
    std::size_t max_depth = 128;
    // A leading UTF-8 byte-order mark is skipped (positions then count from after it); by default it
    // is refused like any other stray byte.
    bool skip_bom = false;
    // parse_keeping only: called as the members it does not keep are passed, at least `progress_step`
    // bytes apart, with the offset reached; nothing before it is read again unless the text fails.
    std::function<void(std::size_t)> on_progress = {};
    std::size_t progress_step = 4 << 20;
};

// One value, then only white space (space, tab, line feed, carriage return). Error texts end with
// " at line L column C", the column being the bytes consumed on that line.
//
// Numbers: an integer literal (no '.', 'e' or 'E') becomes an unsigned or a negative integer when it
// fits, else a double; "-0" is the double -0.0, since no negative integer holds it. Any other literal
// is a double, correctly rounded; one too large for a double fails with "number out of range", one
// too small becomes zero.
std::expected<Value, Error> parse(std::string_view text, const ParseOptions& options = {});

}  // namespace kzo::json
