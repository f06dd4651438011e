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
        {ReadRefusal::not_a("a format", "an object"), "a format is not an object"},
        {ReadRefusal::field_not_a("height", "a 32-bit count"), "\"height\" is not a 32-bit count"},
        {ReadRefusal::duplicate("ext"), "duplicate field \"ext\""},
        {ReadRefusal::two("sequence numbers"), "two sequence numbers"},
        {ReadRefusal::lacks("a format", "format_id"), "a format has no \"format_id\""},
        {ReadRefusal::missing("sequence number"), "no sequence number"},
        {ReadRefusal::bad("version", "7\"\\\x01"), "version \"7\\\"\\\\\\u{1}\""},
        {ReadRefusal::foreign("text"), "not text"},
    };
    for (const Case& c : cases) EXPECT_EQ(read_refusal_text(c.refusal), c.words);
    EXPECT_FALSE(broken.text().empty());
}

}  // namespace
}  // namespace kzo::tools
