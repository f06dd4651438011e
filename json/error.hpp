#pragma once
// The one failure value of JSON reading and writing: what was found wrong, its English message and, when the
// input was text, where.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace kzo::json {

// A place in JSON text: line from 1; column = bytes consumed on that line (0 before its first byte).
struct Position {
    std::size_t line = 0;
    std::size_t column = 0;
    bool operator==(const Position&) const = default;
};

// What the reader or a record's codec refused; each has one sentence (error_reason.hpp).
enum class ErrorKind : std::uint8_t {
    Other,  // a message of its own (a caller's, an enumeration's, a path's, an unknown variant's, the
            // writer's)
    EofValue,
    EofString,
    EofList,
    EofObject,
    ExpectedValue,
    ExpectedIdent,
    ExpectedListSeparator,
    ExpectedObjectSeparator,
    ExpectedColon,
    KeyNotString,
    TrailingComma,
    TrailingCharacters,
    InvalidNumber,
    NumberOutOfRange,
    InvalidEscape,
    LoneSurrogate,
    HexEscapeEnd,
    ControlCharacter,
    InvalidCodePoint,
    RecursionLimit,
    SpreadArray,
    SkippedMember,
    InvalidType,
    InvalidValue,
    InvalidLength,
    MissingField,
    DuplicateField,
};

// The refusal and the values its sentence names, so it can be worded again where it is shown.
struct ErrorReason {
    ErrorKind kind = ErrorKind::Other;
    std::string found = {};     // InvalidType, InvalidValue: the value as found_text names it
    std::size_t length = 0;     // InvalidLength
    std::string field = {};     // MissingField, DuplicateField: the key
    std::string expected = {};  // InvalidType, InvalidValue, InvalidLength: the codec's own words
    bool operator==(const ErrorReason&) const = default;
};

struct Error {
    std::string message;         // the reason's English sentence, or a message of its own
    std::optional<Position> at;  // none for values built in memory
    ErrorReason reason = {};     // set with the message; Other for a message of its own
    std::string key = {};        // the key of the member whose value was refused, when the reader names it

    // The reason with its English sentence as the message.
    static Error because(ErrorReason reason, std::optional<Position> at);
    // The message, followed by " at `key`" when a key is named and " at line L column C" (", line L
    // column C" after a key) when the place is known.
    std::string text() const;
    bool operator==(const Error&) const = default;
};

}  // namespace kzo::json
