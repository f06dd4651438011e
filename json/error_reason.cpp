/*
 * Turns a refusal into a sentence in two steps: the kind picks a template from a table, then a
 * filler puts the reason's values into the named placeholders. The English path brings its own
 * filler; a caller with a translated template passes that and a filler to the same function, so
 * both wordings draw on the same values.
 */
#include "json/error_reason.hpp"

#include <array>

namespace kzo::json {

namespace {

struct KindText {
    ErrorKind kind;
    std::string_view source;
};

// The array's size is deduced from its rows. A kind without a row, such as Other, gets an empty
// sentence.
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

}  // namespace

std::string_view error_source(ErrorKind kind) {
    // Searched by kind, so the rows need not follow the enum's order.
    for (const KindText& known : kKindTexts)
        if (known.kind == kind) return known.source;
    return {};
}

std::string reason_sentence(const ErrorReason& reason, std::string_view sentence, SentenceFiller fill) {
    const std::string length = std::to_string(reason.length);
    // All four values are passed whatever the kind; the placeholders in the sentence decide which
    // appear. A MissingField reason with field "id" gives "missing field `id`", and its length of
    // 0 goes unused.
    const std::array<platform::NamedText, 4> values{{{"found", reason.found},
                                                     {"length", length},
                                                     {"field", reason.field},
                                                     {"expected", reason.expected}}};
    return fill(sentence, std::span<const platform::NamedText>(values));
}

std::string reason_english(const ErrorReason& reason) {
    // The lambda must stay free of captures: only then does it convert to the plain function
    // pointer SentenceFiller.
    return reason_sentence(reason, error_source(reason.kind),
                           [](std::string_view sentence, std::span<const platform::NamedText> values) {
                               return platform::fill_named(sentence, values);
                           });
}

}  // namespace kzo::json
