#pragma once
// The one failure value of JSON reading and writing: a message and, when the input was text, where.

#include <cstddef>
#include <optional>
#include <string>

namespace kzo::json {

// A place in JSON text: line from 1; column = bytes consumed on that line (0 before its first byte).
struct Position {
    std::size_t line = 0;
    std::size_t column = 0;
    bool operator==(const Position&) const = default;
};

struct Error {
    std::string message;
    std::optional<Position> at;  // none for values built in memory

    // The message, followed by " at line L column C" when the place is known.
    std::string text() const;
    bool operator==(const Error&) const = default;
};

}  // namespace kzo::json
