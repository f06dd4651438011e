#pragma once
// Why the reader or a record's codec refused, read back from the error it gave: each of their messages is one
// sentence of a fixed table (the reader writes its messages from it), so the reason and the values it names
// can be worded again where the error is shown.

#include <cstdint>
#include <string>
#include <string_view>

#include "json/error.hpp"

namespace kzo::json {

enum class ErrorKind : std::uint8_t {
    Other,  // a message of its own (a caller's, an enumeration's, a path's, an unknown variant's)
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

struct ErrorReason {
    ErrorKind kind = ErrorKind::Other;
    // What the sentence names beside the expected: the value found (InvalidType, InvalidValue), the length
    // (InvalidLength) or the field's key (MissingField, DuplicateField).
    std::string named;
    std::string expected;  // InvalidType, InvalidValue, InvalidLength
    bool operator==(const ErrorReason&) const = default;
};

// The kind's English sentence, its message, with "{found}", "{length}", "{field}" and "{expected}" for the
// values; empty for Other.
std::string_view error_source(ErrorKind kind);
// The placeholder `ErrorReason::named` fills in that sentence; empty when it names none.
std::string_view named_placeholder(ErrorKind kind);

ErrorReason error_reason(const Error& error);

}  // namespace kzo::json
