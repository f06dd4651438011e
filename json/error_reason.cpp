#include "json/error_reason.hpp"

#include <array>

namespace kzo::json {

namespace {

struct KindText {
    ErrorKind kind;
    std::string_view source;
};

constexpr std::array kKindTexts{
    KindText{ErrorKind::EofValue, "EOF while parsing a value"},
    KindText{ErrorKind::EofString, "EOF while parsing a string"},
    KindText{ErrorKind::EofList, "EOF while parsing a list"},
    KindText{ErrorKind::EofObject, "EOF while parsing an object"},
    KindText{ErrorKind::ExpectedValue, "expected value"},
    KindText{ErrorKind::ExpectedIdent, "expected ident"},
    KindText{ErrorKind::ExpectedListSeparator, "expected `,` or `]`"},
    KindText{ErrorKind::ExpectedObjectSeparator, "expected `,` or `}`"},
    KindText{ErrorKind::ExpectedColon, "expected `:`"},
    KindText{ErrorKind::KeyNotString, "key must be a string"},
    KindText{ErrorKind::TrailingComma, "trailing comma"},
    KindText{ErrorKind::TrailingCharacters, "trailing characters"},
    KindText{ErrorKind::InvalidNumber, "invalid number"},
    KindText{ErrorKind::NumberOutOfRange, "number out of range"},
    KindText{ErrorKind::InvalidEscape, "invalid escape"},
    KindText{ErrorKind::LoneSurrogate, "lone leading surrogate in hex escape"},
    KindText{ErrorKind::HexEscapeEnd, "unexpected end of hex escape"},
    KindText{ErrorKind::ControlCharacter, "control character (\\u0000-\\u001F) found while parsing a string"},
    KindText{ErrorKind::InvalidCodePoint, "invalid unicode code point"},
    KindText{ErrorKind::RecursionLimit, "recursion limit exceeded"},
    KindText{ErrorKind::SpreadArray, "spread array is not valid"},
    KindText{ErrorKind::SkippedMember, "skipped member is not valid"},
    KindText{ErrorKind::InvalidType, "invalid type: {found}, expected {expected}"},
    KindText{ErrorKind::InvalidValue, "invalid value: {found}, expected {expected}"},
    KindText{ErrorKind::InvalidLength, "invalid length {length}, expected {expected}"},
    KindText{ErrorKind::MissingField, "missing field `{field}`"},
    KindText{ErrorKind::DuplicateField, "duplicate field `{field}`"},
};

// The sentence with its one "{named}" and an optional "{expected}" matched against the message.
bool read_values(std::string_view source, std::string_view message, ErrorReason& out) {
    const std::size_t open = source.find('{');
    const std::size_t close = source.find('}', open);
    if (open == std::string_view::npos || close == std::string_view::npos) return false;
    const std::string_view before = source.substr(0, open);
    std::string_view after = source.substr(close + 1);
    if (!message.starts_with(before)) return false;
    message.remove_prefix(before.size());
    constexpr std::string_view kExpected = "{expected}";
    if (after.ends_with(kExpected)) {
        after.remove_suffix(kExpected.size());
        // The expected is the codec's own words, which never hold the separator; a found string may.
        const std::size_t cut = message.rfind(after);
        if (cut == std::string_view::npos) return false;
        out.named = message.substr(0, cut);
        out.expected = message.substr(cut + after.size());
        return true;
    }
    if (!message.ends_with(after)) return false;
    out.named = message.substr(0, message.size() - after.size());
    return true;
}

}  // namespace

std::string_view error_source(ErrorKind kind) {
    for (const KindText& known : kKindTexts)
        if (known.kind == kind) return known.source;
    return {};
}

std::string_view named_placeholder(ErrorKind kind) {
    switch (kind) {
        case ErrorKind::InvalidType:
        case ErrorKind::InvalidValue:
            return "found";
        case ErrorKind::InvalidLength:
            return "length";
        case ErrorKind::MissingField:
        case ErrorKind::DuplicateField:
            return "field";
        default:
            return {};
    }
}

ErrorReason error_reason(const Error& error) {
    for (const KindText& known : kKindTexts) {
        ErrorReason reason{known.kind, {}, {}};
        if (named_placeholder(known.kind).empty()) {
            if (error.message == known.source) return reason;
        } else if (read_values(known.source, error.message, reason)) {
            return reason;
        }
    }
    return {};
}

}  // namespace kzo::json
