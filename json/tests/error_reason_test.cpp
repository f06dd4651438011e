// The reason read back from the reader's and the codecs' errors names the kind and the values its sentence
// has, so the sentence filled again is the message itself.
#include "json/error_reason.hpp"

#include <gtest/gtest.h>

#include <array>

#include "json/codec.hpp"
#include "json/reader.hpp"

namespace kzo::json {
namespace {

// The kind's sentence with the reason's values, the way a wording in another language fills its own.
std::string refilled(const ErrorReason& reason) {
    std::string text(error_source(reason.kind));
    auto put = [&](std::string_view placeholder, const std::string& value) {
        const std::string mark = "{" + std::string(placeholder) + "}";
        if (const std::size_t at = text.find(mark); at != std::string::npos)
            text.replace(at, mark.size(), value);
    };
    put(named_placeholder(reason.kind), reason.named);
    put("expected", reason.expected);
    return text;
}

TEST(ErrorReason, EveryRefusalOfTheReaderAndTheCodecsReadsBackAsItsKind) {
    struct Case {
        Error error;
        ErrorReason reason;
    };
    const std::array names{std::string_view("a"), std::string_view("b")};
    auto parsed = [](std::string_view text, ParseOptions options = {}) {
        return parse(text, options).error();
    };
    ParseOptions shallow;
    shallow.max_depth = 1;
    const Case cases[] = {
        {parsed(""), {ErrorKind::EofValue, {}, {}}},
        {parsed("\"ab"), {ErrorKind::EofString, {}, {}}},
        {parsed("[1"), {ErrorKind::EofList, {}, {}}},
        {parsed("{\"a\":1"), {ErrorKind::EofObject, {}, {}}},
        {parsed("]"), {ErrorKind::ExpectedValue, {}, {}}},
        {parsed("nul!"), {ErrorKind::ExpectedIdent, {}, {}}},
        {parsed("[1 2]"), {ErrorKind::ExpectedListSeparator, {}, {}}},
        {parsed("{\"a\":1 \"b\":2}"), {ErrorKind::ExpectedObjectSeparator, {}, {}}},
        {parsed("{\"a\" 1}"), {ErrorKind::ExpectedColon, {}, {}}},
        {parsed("{1:2}"), {ErrorKind::KeyNotString, {}, {}}},
        {parsed("[1,]"), {ErrorKind::TrailingComma, {}, {}}},
        {parsed("1 2"), {ErrorKind::TrailingCharacters, {}, {}}},
        {parsed("-x"), {ErrorKind::InvalidNumber, {}, {}}},
        {parsed("1e999"), {ErrorKind::NumberOutOfRange, {}, {}}},
        {parsed("\"\\q\""), {ErrorKind::InvalidEscape, {}, {}}},
        {parsed("\"\\uDC00\""), {ErrorKind::LoneSurrogate, {}, {}}},
        {parsed("\"\\uD800x\""), {ErrorKind::HexEscapeEnd, {}, {}}},
        {parsed("\"a\x01\""), {ErrorKind::ControlCharacter, {}, {}}},
        {parsed("[[1]]", shallow), {ErrorKind::RecursionLimit, {}, {}}},
        {invalid_type(Value(std::string("x, expected y")), "u64"),
         {ErrorKind::InvalidType, "string \"x, expected y\"", "u64"}},
        {invalid_value(Value(true), "a port"), {ErrorKind::InvalidValue, "boolean `true`", "a port"}},
        {invalid_length(3, "a tuple of size 2", std::nullopt),
         {ErrorKind::InvalidLength, "3", "a tuple of size 2"}},
        {missing_field("url", Position{1, 2}), {ErrorKind::MissingField, "url", {}}},
        {duplicate_field("url", std::nullopt), {ErrorKind::DuplicateField, "url", {}}},
        // A message of its own has no kind: it is shown as it was said.
        {unknown_variant("c", names, std::nullopt), {}},
        {Error{"not UTF-8", std::nullopt}, {}},
    };
    for (const Case& c : cases) {
        const ErrorReason reason = error_reason(c.error);
        EXPECT_EQ(reason, c.reason) << c.error.text();
        if (reason.kind != ErrorKind::Other) {
            EXPECT_EQ(refilled(reason), c.error.message);
        }
    }
}

}  // namespace
}  // namespace kzo::json
