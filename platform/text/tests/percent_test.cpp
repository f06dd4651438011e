/*
 * Checks percent_encoded against a table of texts and kept sets, then sends every byte value
 * through it and back through percent_decoded.
 */
#include "platform/text/percent.hpp"

#include <gtest/gtest.h>

#include <string>

#include "platform/text/text.hpp"

namespace kzo::platform {
namespace {

TEST(PercentEncoded, LettersDigitsAndTheKeptBytesStayEveryOtherByteIsACapitalEscape) {
    struct Case {
        std::string_view text, kept, want;
    };
    // The row with an explicit length of 4 carries a NUL, at which a view made from a plain
    // literal would end.
    const Case cases[] = {
        {"aZ09-._~", "-._~", "aZ09-._~"},
        {"a b/c?d=e&f", "-._~", "a%20b%2Fc%3Fd%3De%26f"},
        {"/home/me/a b~.txt", "-._~/", "/home/me/a%20b~.txt"},
        {"x*y~z", "*-._", "x*y%7Ez"},
        {"100%", "-._~", "100%25"},
        {"\xC3\xA9\xFF", "-._~", "%C3%A9%FF"},
        {std::string_view("a\0b\n", 4), "-._~", "a%00b%0A"},
        {"a-b", "", "a%2Db"},
        {"", "-._~", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(percent_encoded(c.text, c.kept), c.want) << c.text;
    EXPECT_EQ(percent_encoded("a b~"), "a%20b~") << "the default keeps the unreserved marks";
}

TEST(PercentEncoded, DecodingGivesEveryByteBack) {
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    // This holds because "%" is in neither kept set: a "%" left raw before two hexadecimal digits
    // would be read back as an escape.
    EXPECT_EQ(percent_decoded(percent_encoded(all)), all);
    EXPECT_EQ(percent_decoded(percent_encoded(all, "")), all);
}

}  // namespace
}  // namespace kzo::platform
