// Each refusal of the reader and the record codecs carries its kind and the values its sentence names, set
// where it fails, with the English text it always had.
#include "json/error_reason.hpp"

#include <gtest/gtest.h>

#include <array>
#include <span>
#include <string>
#include <utility>

#include "json/codec.hpp"
#include "json/reader.hpp"

namespace kzo::json {
namespace {

// Checks the errors that parsing and the codec helpers return, both as data (a reason with its
// kind and values) and as finished English. The first test builds a table of errors while its
// array is initialised, then one loop compares the reason and the text of each entry. The second
// takes a single error apart: its message is derived again from the reason, the whole error is
// rebuilt from reason and place, and the same values are put into another wording.
Error parsed(std::string_view text, ParseOptions options = {}) {
    // Only for texts that must be refused: error() on a std::expected that holds a value is
    // undefined, so a text that starts to parse would not show up as an ordinary test failure.
    return parse(text, options).error();
}

TEST(ErrorReason, EveryRefusalCarriesItsKindItsValuesAndItsEnglishText) {
    struct Case {
        Error error;
        ErrorReason reason;
        std::string text;
    };
    using K = ErrorKind;
    // With a depth of 1 the outer array of "[[1]]" is still allowed and the second bracket is one
    // level too deep, hence the error at column 2.
    ParseOptions shallow;
    shallow.max_depth = 1;
    // Parsed from text rather than built in code, so that it carries positions. With two elements
    // wanted, the default options report the closing bracket at column 9, while TrailingCharacters
    // reports the surplus 3 at column 8.
    const Value three = parse("[1, 2, 3]").value();
    ReadOptions as_text;
    as_text.extra_elements = ExtraElements::TrailingCharacters;
    // Members not named in a reason keep their defaults, so the comparison also fails when a
    // refusal sets a value that its kind should not have. Columns count the bytes consumed on the
    // line: "nul!" is refused at 4 because the `!` has been read by then. Values built in code
    // have no place, so their texts end without one. The last entry has the wording of
    // ExpectedValue but an empty reason: a reason is not worked out from the message.
    const Case cases[] = {
        {parsed(""), {.kind = K::EofValue}, "EOF while parsing a value at line 1 column 0"},
        {parsed("\"ab"), {.kind = K::EofString}, "EOF while parsing a string at line 1 column 3"},
        {parsed("[1"), {.kind = K::EofList}, "EOF while parsing a list at line 1 column 2"},
        {parsed("{\"a\":1"), {.kind = K::EofObject}, "EOF while parsing an object at line 1 column 6"},
        {parsed("]"), {.kind = K::ExpectedValue}, "expected value at line 1 column 1"},
        {parsed("nul!"), {.kind = K::ExpectedIdent}, "expected ident at line 1 column 4"},
        {parsed("[\n  1,\n  tru]"), {.kind = K::ExpectedIdent}, "expected ident at line 3 column 6"},
        {parsed("[1 2]"), {.kind = K::ExpectedListSeparator}, "expected `,` or `]` at line 1 column 4"},
        {parsed("{\"a\":1 \"b\":2}"),
         {.kind = K::ExpectedObjectSeparator},
         "expected `,` or `}` at line 1 column 8"},
        {parsed("{\"a\" 1}"), {.kind = K::ExpectedColon}, "expected `:` at line 1 column 6"},
        {parsed("{1:2}"), {.kind = K::KeyNotString}, "key must be a string at line 1 column 2"},
        {parsed("[1,]"), {.kind = K::TrailingComma}, "trailing comma at line 1 column 4"},
        {parsed("1 2"), {.kind = K::TrailingCharacters}, "trailing characters at line 1 column 3"},
        {parsed("-x"), {.kind = K::InvalidNumber}, "invalid number at line 1 column 2"},
        {parsed("1e999"), {.kind = K::NumberOutOfRange}, "number out of range at line 1 column 5"},
        {parsed("\"\\q\""), {.kind = K::InvalidEscape}, "invalid escape at line 1 column 3"},
        {parsed("\"\\uDC00\""),
         {.kind = K::LoneSurrogate},
         "lone leading surrogate in hex escape at line 1 column 7"},
        {parsed("\"\\uD800x\""),
         {.kind = K::HexEscapeEnd},
         "unexpected end of hex escape at line 1 column 8"},
        {parsed("\"a\x01\""),
         {.kind = K::ControlCharacter},
         "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        {parsed("\"\xff\""), {.kind = K::InvalidCodePoint}, "invalid unicode code point at line 1 column 3"},
        {parsed("[[1]]", shallow),
         {.kind = K::RecursionLimit},
         "recursion limit exceeded at line 1 column 2"},
        // The values are kept as found, even one that holds the sentence's own separator.
        {invalid_type(Value(std::string("x, expected y")), "u64"),
         {.kind = K::InvalidType, .found = "string \"x, expected y\"", .expected = "u64"},
         "invalid type: string \"x, expected y\", expected u64"},
        {read_text<std::pair<int, int>>("[1, \"a\"]").error(),
         {.kind = K::InvalidType, .found = "string \"a\"", .expected = "i32"},
         "invalid type: string \"a\", expected i32 at line 1 column 7"},
        {invalid_value(Value(true), "a port"),
         {.kind = K::InvalidValue, .found = "boolean `true`", .expected = "a port"},
         "invalid value: boolean `true`, expected a port"},
        {invalid_length(3, "a tuple of size 2", std::nullopt),
         {.kind = K::InvalidLength, .length = 3, .expected = "a tuple of size 2"},
         "invalid length 3, expected a tuple of size 2"},
        {extra_elements(three, 2, {}),
         {.kind = K::InvalidLength, .length = 3, .expected = "fewer elements in array"},
         "invalid length 3, expected fewer elements in array at line 1 column 9"},
        {extra_elements(three, 2, as_text),
         {.kind = K::TrailingCharacters},
         "trailing characters at line 1 column 8"},
        {missing_field("url", Position{1, 2}),
         {.kind = K::MissingField, .field = "url"},
         "missing field `url` at line 1 column 2"},
        {duplicate_field("{x}", std::nullopt),
         {.kind = K::DuplicateField, .field = "{x}"},
         "duplicate field `{x}`"},
        // A message of its own has no kind: it is shown as it was said.
        {unknown_variant("c", std::array{std::string_view("a"), std::string_view("b")}, std::nullopt),
         {},
         "unknown variant `c`, expected `a` or `b`"},
        {Error{"expected value", std::nullopt}, {}, "expected value"},
    };
    for (const Case& c : cases) {
        // The streamed text tells which entry failed, and EXPECT lets the loop go on to the
        // remaining ones.
        EXPECT_EQ(c.error.reason, c.reason) << c.text;
        EXPECT_EQ(c.error.text(), c.text);
    }
}

// The English is the kind's sentence filled: a wording in another language fills its own the same way.
TEST(ErrorReason, TheSentenceFilledIsTheMessage) {
    const Error error = invalid_length(7, "an array of 2", Position{2, 4});
    // The message is the bare sentence; the place is held apart in `at` and joined on only by
    // text().
    EXPECT_EQ(reason_english(error.reason), error.message);
    // Reason and place are enough to rebuild an equal error, message included.
    EXPECT_EQ(Error::because(error.reason, error.at), error);
    // This wording names the values in its own order, so filling has to go by name and not by
    // position.
    const std::string reworded =
        reason_sentence(error.reason, "{length} elements instead of {expected}",
                        [](std::string_view sentence, std::span<const platform::NamedText> values) {
                            // The brackets show that the result is what this callback returns, and
                            // not a sentence filled elsewhere.
                            return "[" + platform::fill_named(sentence, values) + "]";
                        });
    EXPECT_EQ(reworded, "[7 elements instead of an array of 2]");
    EXPECT_EQ(error_source(ErrorKind::Other), "");
}

}  // namespace
}  // namespace kzo::json
