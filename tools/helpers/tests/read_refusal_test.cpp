/*
 * Checks the sentence read_refusal_text makes from a ReadRefusal, with one table row for each way
 * of building it used here: a JSON error, a fixed sentence, a named field, a bad value and named
 * pieces.
 */
#include "tools/helpers/read_refusal.hpp"

#include <gtest/gtest.h>

#include "json/reader.hpp"

namespace kzo::tools {
namespace {

TEST(ReadRefusal, EachKindInTheReadersWords) {
    const json::Error broken = json::parse("{").error();
    struct Case {
        ReadRefusal refusal;
        std::string words;
    };
    const Case cases[] = {
        {ReadRefusal::of_json(broken), broken.text()},
        {ReadRefusal::saying("a format is not an object"), "a format is not an object"},
        {ReadRefusal::about_field("{field} is not a 32-bit count", "height"),
         "\"height\" is not a 32-bit count"},
        {ReadRefusal::about_field("duplicate field {field}", "ext"), "duplicate field \"ext\""},
        {ReadRefusal::saying("two sequence numbers"), "two sequence numbers"},
        {ReadRefusal::about_field("a format has no {field}", "format_id"), "a format has no \"format_id\""},
        {ReadRefusal::saying("no sequence number"), "no sequence number"},
        {ReadRefusal::bad_value("sequence number {value}", "7\"\\\x01"),
         "sequence number \"7\\\"\\\\\\u{1}\""},
        {ReadRefusal::saying("two builds for {system} {machine}",
                             {{"system", "linux"}, {"machine", "x86_64"}}),
         "two builds for linux x86_64"},
        {ReadRefusal::saying("not text"), "not text"},
    };
    for (const Case& c : cases) EXPECT_EQ(read_refusal_text(c.refusal), c.words);
    // The first row compares the parser's text with itself, which would also hold if both were
    // empty.
    EXPECT_FALSE(broken.text().empty());
}

}  // namespace
}  // namespace kzo::tools
