/*
 * Checks the JSON text form of an Endpoint (port, token, pid) in both directions. Writing must
 * give one exact compact text, while reading also takes other key orders, an array form and
 * surrounding whitespace. Refused texts are compared by their full error message, so the wording
 * and the column are part of what the parser has to keep.
 */
#include <gtest/gtest.h>

#include <string>

#include "ipc/endpoint.hpp"

using namespace kzo::ipc;

namespace {

const std::string kToken = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

}  // namespace

TEST(EndpointRecord, WritesTheCompactForm) {
    Endpoint e{54321, kToken, 4242};
    std::string text = serialize_endpoint(e);
    EXPECT_EQ(text, R"({"port":54321,"token":")" + kToken + R"(","pid":4242})");
    // The fixed keys and punctuation take 27 characters, the token 64, the port 5 and the pid 4:
    // 100 in total.
    EXPECT_EQ(text.size(), kToken.size() + std::string_view(R"({"port":,"token":"","pid":})").size() + 5 + 4);
    auto back = deserialize_endpoint(text);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, e);

    // The largest 16-bit port and the largest 32-bit pid must come back unchanged, here beside an
    // empty token.
    Endpoint extremes{65535, "", 4294967295u};
    EXPECT_EQ(deserialize_endpoint(serialize_endpoint(extremes)).value(), extremes);
    EXPECT_EQ(serialize_endpoint(Endpoint{0, "t", 0}), R"({"port":0,"token":"t","pid":0})");
}

TEST(EndpointRecord, ReadsOtherLayouts) {
    struct Case {
        std::string text;
        Endpoint expected;
    };
    // Unknown keys are skipped together with their nested values, and the array form lists port,
    // token, pid in that order.
    const Case cases[] = {
        {R"({"pid":7,"token":"t","port":80,"extra":[1,{"a":2}]})", Endpoint{80, "t", 7}},
        {R"([80,"t",7])", Endpoint{80, "t", 7}},
        {" \t\r\n{\"port\":1,\"token\":\"\\u0061\\n\",\"pid\":2} \n", Endpoint{1, "a\n", 2}},
    };
    for (const Case& c : cases) {
        auto read = deserialize_endpoint(c.text);
        ASSERT_TRUE(read) << c.text << ": " << read.error();
        EXPECT_EQ(*read, c.expected) << c.text;
    }
}

TEST(EndpointRecord, RefusedFiles) {
    struct Case {
        std::string text;
        std::string error;
    };
    // Columns count up to the last character read: 70000 ends at column 13, which is 8 for the
    // opening brace and key plus 5 digits. A duplicate is reported at the closing quote of the
    // second key, a missing field at the closing brace. An array that is too short is refused by
    // its length, one that is too long at its fourth element.
    const Case cases[] = {
        {R"({"port":70000,"token":"t","pid":1})",
         "invalid value: integer `70000`, expected u16 at line 1 column 13"},
        {R"({"port":-1,"token":"t","pid":1})",
         "invalid value: integer `-1`, expected u16 at line 1 column 10"},
        {R"({"port":80.0,"token":"t","pid":1})",
         "invalid type: floating point `80.0`, expected u16 at line 1 column 12"},
        {R"({"port":80,"token":"t","pid":4294967296})",
         "invalid value: integer `4294967296`, expected u32 at line 1 column 39"},
        {R"({"port":80,"token":5,"pid":1})",
         "invalid type: integer `5`, expected a string at line 1 column 20"},
        {R"({"port":80,"pid":1})", "missing field `token` at line 1 column 19"},
        {R"({"port":80,"token":"t","pid":1,"port":81})", "duplicate field `port` at line 1 column 37"},
        {R"([80,"t"])", "invalid length 2, expected struct Endpoint with 3 elements at line 1 column 8"},
        {R"([80,"t",7,8])", "trailing characters at line 1 column 11"},
        {"\xEF\xBB\xBF"
         R"({"port":80,"token":"t","pid":1})",
         "expected value at line 1 column 1"},
        {R"({"port":80,"token":"t","pid":1}x)", "trailing characters at line 1 column 32"},
        {"", "EOF while parsing a value at line 1 column 0"},
        {"null", "invalid type: null, expected struct Endpoint at line 1 column 4"},
    };
    for (const Case& c : cases) {
        auto read = deserialize_endpoint(c.text);
        ASSERT_FALSE(read) << c.text;
        EXPECT_EQ(read.error(), c.error) << c.text;
    }
}
