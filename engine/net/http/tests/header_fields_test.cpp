/*
 * Pins down which header names and values are accepted, which names are reserved, and how a header
 * is replaced in a list.
 */
#include "engine/net/http/header_fields.hpp"

#include <gtest/gtest.h>

namespace kzo::net {
namespace {

TEST(HeaderFields, NamesAreTokens) {
    // A name needs at least one character, and a blank, colon, tab, bracket or non-ASCII byte
    // spoils it.
    const std::pair<std::string_view, bool> cases[] = {
        {"X-Token", true},   {"a!#$%&'*+-.^_`|~9", true},
        {"", false},         {"Bad Name", false},
        {"colon:", false},   {"tab\t", false},
        {"\xc3\xa9", false}, {"(x)", false},
    };
    for (const auto& [name, ok] : cases) EXPECT_EQ(valid_header_name(name), ok) << name;
}

TEST(HeaderFields, ValuesWithoutLineBreaksOrControls) {
    // A line break in a value could begin another header. The NUL case passes its length because a
    // view made from the bare literal would end at "a" and be valid.
    const std::pair<std::string_view, bool> cases[] = {
        {"", true},           {"a b\tc", true}, {"caf\xc3\xa9", true},
        {"a\r\nX: y", false}, {"a\nb", false},  {std::string_view("a\0b", 3), false},
        {"\x7f", false},      {"\x1f", false},
    };
    for (const auto& [value, ok] : cases) EXPECT_EQ(valid_header_value(value), ok) << value;
}

TEST(HeaderFields, ReservedNamesWhateverTheCase) {
    for (std::string_view name :
         {"Host", "RANGE", "if-range", "Content-Length", "Transfer-Encoding", "Connection", "Keep-Alive",
          "Proxy-Connection", "TE", "Trailer", "Upgrade", "Expect"})
        EXPECT_TRUE(is_reserved_header(name)) << name;
    // The whole name has to match: Hostname and X-Range merely contain reserved ones.
    for (std::string_view name : {"Referer", "Cookie", "Authorization", "User-Agent", "Hostname", "X-Range"})
        EXPECT_FALSE(is_reserved_header(name)) << name;
}

TEST(HeaderFields, PutReplacesTheSameNameInPlace) {
    HeaderPairs headers = {{"accept", "*/*"}, {"X-Old", "1"}};
    put_header(headers, "X-OLD", "2");
    put_header(headers, "Referer", "https://page.example/");
    // The replaced entry keeps its position, and names are written in lower case.
    EXPECT_EQ(headers,
              (HeaderPairs{{"accept", "*/*"}, {"x-old", "2"}, {"referer", "https://page.example/"}}));
    EXPECT_TRUE(has_header(headers, "REFERER"));
    EXPECT_FALSE(has_header(headers, "cookie"));
}

}  // namespace
}  // namespace kzo::net
