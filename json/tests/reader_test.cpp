/*
 * Pins down what parse returns for small texts: the exact wording and place of its errors, the
 * type each number form gets, decoded strings, member order and the place of each node. Most
 * failures go through error_text, which turns a parse into one comparable string. Places are a
 * line counted from 1 and a column counted in bytes, so an expected column can be checked by
 * counting the bytes of the text. The later tests cover the options for depth and the byte order
 * mark.
 */
#include "json/reader.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using namespace kzo::json;

namespace {

// Success gives a marker that equals no error text, so a text that parses by mistake shows up as a
// failed comparison and no error is read from a good result.
std::string error_text(std::string_view text, const ParseOptions& options = {}) {
    auto v = parse(text, options);
    if (v) return "(parsed)";
    return v.error().text();
}

// The result is as deep as it is asked to be: nested(3) is [[[]]].
std::string nested(std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

}  // namespace

TEST(Reader, ErrorTextsAndPlaces) {
    struct Case {
        std::string_view text;
        std::string_view error;
    };
    const Case cases[] = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"   ", "EOF while parsing a value at line 1 column 3"},
        {"[", "EOF while parsing a list at line 1 column 1"},
        {"[1", "EOF while parsing a list at line 1 column 2"},
        {"[1,", "EOF while parsing a value at line 1 column 3"},
        {"[1,]", "trailing comma at line 1 column 4"},
        {"[1 2]", "expected `,` or `]` at line 1 column 4"},
        {"[,1]", "expected value at line 1 column 2"},
        {"{", "EOF while parsing an object at line 1 column 1"},
        {"{\"a\"", "EOF while parsing an object at line 1 column 4"},
        {"{\"a\":", "EOF while parsing a value at line 1 column 5"},
        {"{\"a\" 1}", "expected `:` at line 1 column 6"},
        {"{\"a\":1,}", "trailing comma at line 1 column 8"},
        {"{\"a\":1,", "EOF while parsing a value at line 1 column 7"},
        {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
        {"{1:2}", "key must be a string at line 1 column 2"},
        {"{,}", "key must be a string at line 1 column 2"},
        {"nul", "EOF while parsing a value at line 1 column 3"},
        {"nulx", "expected ident at line 1 column 4"},
        {"tru e", "expected ident at line 1 column 4"},
        {"True", "expected value at line 1 column 1"},
        {"x", "expected value at line 1 column 1"},
        {"]", "expected value at line 1 column 1"},
        {"01", "invalid number at line 1 column 2"},
        {"-01", "invalid number at line 1 column 3"},
        {"-", "EOF while parsing a value at line 1 column 1"},
        {"-a", "invalid number at line 1 column 2"},
        {"+1", "expected value at line 1 column 1"},
        {".5", "expected value at line 1 column 1"},
        {"1.", "EOF while parsing a value at line 1 column 2"},
        {"1.e3", "invalid number at line 1 column 3"},
        {"[1.]", "invalid number at line 1 column 4"},
        {"1e", "EOF while parsing a value at line 1 column 2"},
        {"1e+", "EOF while parsing a value at line 1 column 3"},
        {"1ex", "invalid number at line 1 column 3"},
        {"1e400", "number out of range at line 1 column 5"},
        {"-1e400", "number out of range at line 1 column 6"},
        {"[1e99999999999999]", "number out of range at line 1 column 13"},
        {"\"abc", "EOF while parsing a string at line 1 column 4"},
        {"\"\\", "EOF while parsing a string at line 1 column 2"},
        {"\"\\x\"", "invalid escape at line 1 column 3"},
        {"\"\\u12G4\"", "invalid escape at line 1 column 6"},
        {"\"\\u00", "EOF while parsing a string at line 1 column 5"},
        {"\"\\uDC00\"", "lone leading surrogate in hex escape at line 1 column 7"},
        {"\"\\uD800\"", "unexpected end of hex escape at line 1 column 8"},
        {"\"\\uD800\\n\"", "unexpected end of hex escape at line 1 column 9"},
        {"\"\\uD800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
        {"\"\\uD800", "EOF while parsing a string at line 1 column 7"},
        {"\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        {"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
        {"\"\xFF\"", "invalid unicode code point at line 1 column 3"},
        {"\"a\xC3\"", "invalid unicode code point at line 1 column 4"},
        {"\"\xED\xA0\x80\"", "invalid unicode code point at line 1 column 5"},  // encoded surrogate
        {"\"\xC0\xAF\"", "invalid unicode code point at line 1 column 4"},      // overlong '/'
        {"1 x", "trailing characters at line 1 column 3"},
        {"[]]", "trailing characters at line 1 column 3"},
        {"{}\n\n  {}", "trailing characters at line 3 column 3"},
        {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
        {"[\n  1,\n  x]", "expected value at line 3 column 3"},
        {"[\n1,\n2\n", "EOF while parsing a list at line 4 column 0"},
        {"\x0C"
         "1",
         "expected value at line 1 column 1"},  // form feed is not JSON white space
    };
    // Printed through PrintToString because some texts hold control bytes or broken UTF-8 that
    // would garble the failure message.
    for (const Case& c : cases)
        EXPECT_EQ(error_text(c.text), c.error) << testing::PrintToString(std::string(c.text));
}

// The type follows from the literal: a whole number without a sign is a u64, a negative one an
// i64, and whatever fits neither, or has a fraction or an exponent, is a double.
TEST(Reader, NumberForms) {
    auto u = parse("18446744073709551615");
    ASSERT_TRUE(u && u->if_u64());
    EXPECT_EQ(*u->if_u64(), std::numeric_limits<std::uint64_t>::max());

    auto over = parse("18446744073709551616");
    ASSERT_TRUE(over && over->if_double()) << "an integer beyond u64 becomes a double";
    // The value is 2 to the power 64, which a double holds exactly, so comparing for equality is
    // sound.
    EXPECT_EQ(*over->if_double(), 18446744073709551616.0);

    auto neg = parse("-9223372036854775808");
    ASSERT_TRUE(neg && neg->if_i64());
    EXPECT_EQ(*neg->if_i64(), std::numeric_limits<std::int64_t>::min());

    // One below the smallest i64, so it takes the double form as the too large positive number
    // does.
    auto below = parse("-9223372036854775809");
    ASSERT_TRUE(below && below->if_double());

    auto zero = parse("0");
    ASSERT_TRUE(zero && zero->if_u64());
    auto minus_zero = parse("-0");
    ASSERT_TRUE(minus_zero && minus_zero->if_double()) << "no negative integer holds -0";
    // Comparing would not do here, because -0.0 equals 0.0; only the sign bit tells them apart.
    EXPECT_TRUE(std::signbit(*minus_zero->if_double()));

    // Whole values, yet doubles: the dot or the exponent decides, not the value.
    for (std::string_view text : {"1.0", "1e2", "1E2", "1e+2", "100e-0", "0.0"}) {
        auto d = parse(text);
        ASSERT_TRUE(d && d->if_double()) << text;
    }
    EXPECT_EQ(*parse("1e2")->if_double(), 100.0);
    EXPECT_EQ(*parse("0.1")->if_double(), 0.1) << "correctly rounded";
    // Just below the smallest normal double, where a reader that rounds in two steps can go wrong.
    EXPECT_EQ(*parse("2.2250738585072011e-308")->if_double(), 2.2250738585072011e-308);
    EXPECT_EQ(*parse("5e-324")->if_double(), 5e-324) << "the smallest subnormal is not zero";

    // Too small for a double is zero, with the literal's sign; only overflow is an error.
    for (std::string_view text : {"1e-400", "0e99999999999999", "1e-99999999999999", "0.000e5"}) {
        // A zero mantissa stays zero under any exponent, so 0e99999999999999 reads while the same
        // exponent after a 1 is out of range.
        auto d = parse(text);
        ASSERT_TRUE(d && d->if_double()) << text;
        EXPECT_EQ(*d->if_double(), 0.0) << text;
        EXPECT_FALSE(std::signbit(*d->if_double())) << text;
    }
    EXPECT_TRUE(std::signbit(*parse("-1e-400")->if_double()));
    // An integer of 401 digits falls back to a double like the shorter ones, but is too large for
    // that as well; the column is its last digit.
    EXPECT_EQ(parse("1" + std::string(400, '0')).error().text(), "number out of range at line 1 column 401");
    // This is 1e-401, far below the smallest subnormal, so it rounds to zero however many digits
    // were written.
    auto long_fraction = parse("0." + std::string(400, '0') + "1");
    ASSERT_TRUE(long_fraction && long_fraction->if_double());
    EXPECT_EQ(*long_fraction->if_double(), 0.0);
}

TEST(Reader, StringsDecodeEscapesAndKeepUtf8) {
    // The raw literal hands the escapes to the reader undecoded. The pair d83d and de00 joins into
    // U+1F600, the four bytes F0 9F 98 80.
    auto v = parse(R"("a\"b\\c\/d\b\f\n\r\t\u0000\u00e9\u20AC\ud83d\ude00")");
    ASSERT_TRUE(v) << v.error().text();
    // The zero byte is appended on its own, since a string built from a plain literal would end at
    // it.
    EXPECT_EQ(*v->if_string(), std::string("a\"b\\c/d\b\f\n\r\t") + std::string(1, '\0') +
                                   "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    // Multi-byte text and 7F may stand unescaped; the control characters refused in strings end at
    // 1F.
    auto raw = parse("\"\xC3\xA9 \xF0\x9F\x98\x80 \x7F\"");
    ASSERT_TRUE(raw);
    EXPECT_EQ(*raw->if_string(), "\xC3\xA9 \xF0\x9F\x98\x80 \x7F");
}

TEST(Reader, ObjectsKeepWrittenOrderAndDuplicates) {
    auto v = parse(R"({"b":1,"a":2,"b":3})");
    ASSERT_TRUE(v);
    const Members& m = *v->if_object();
    // Repeats are kept side by side, which leaves it to the code that uses the value to refuse
    // them.
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[0].key, "b");
    EXPECT_EQ(m[1].key, "a");
    EXPECT_EQ(m[2].key, "b");
    EXPECT_EQ(*m[2].value.if_u64(), 3u);
}

TEST(Reader, NodesRememberTheirPlace) {
    auto v = parse("{\n  \"name\": \"x\",\n  \"list\": [1, 22]\n}");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->begin_at(), (Position{1, 1}));
    // The end is the last byte of the value itself, not the one after it: 22 below runs from
    // column 15 to 16.
    EXPECT_EQ(v->end_at(), (Position{4, 1}));
    const Members& m = *v->if_object();
    EXPECT_EQ(m[0].key_at(), (Position{2, 8})) << "the key's closing quote";
    EXPECT_EQ(m[0].value.begin_at(), (Position{2, 11}));
    EXPECT_EQ(m[0].value.end_at(), (Position{2, 13}));
    const Value& list = m[1].value;
    EXPECT_EQ(list.begin_at(), (Position{3, 11}));
    EXPECT_EQ(list.end_at(), (Position{3, 17}));
    EXPECT_EQ((*list.if_array())[1].begin_at(), (Position{3, 15}));
    EXPECT_EQ((*list.if_array())[1].end_at(), (Position{3, 16}));
    EXPECT_FALSE(Value(1).begin_at()) << "values built in memory have no place";
}

TEST(Reader, NestingLimit) {
    EXPECT_TRUE(parse(nested(128)));
    EXPECT_EQ(error_text(nested(129)), "recursion limit exceeded at line 1 column 129");
    std::string objects;
    // Each opening takes 5 bytes, so 128 of them fill 640 and the brace that goes too deep is at
    // column 641. The text is left unclosed, yet the limit is reported first.
    for (int i = 0; i < 129; ++i) objects += "{\"a\":";
    EXPECT_EQ(error_text(objects),
              "recursion limit exceeded at line 1 column " + std::to_string(128 * 5 + 1));
    // Depth is nesting, not count: siblings do not add up.
    std::string wide = "[" + nested(127) + "," + nested(127) + "]";
    EXPECT_TRUE(parse(wide));
    EXPECT_TRUE(parse(nested(3), ParseOptions{.max_depth = 3}));
    EXPECT_EQ(error_text(nested(3), ParseOptions{.max_depth = 2}),
              "recursion limit exceeded at line 1 column 3");
}

TEST(Reader, ByteOrderMarkRefusedUnlessAsked) {
    std::string text = "\xEF\xBB\xBF [1]";
    EXPECT_EQ(error_text(text), "expected value at line 1 column 1");
    auto v = parse(text, ParseOptions{.skip_bom = true});
    ASSERT_TRUE(v);
    // A space stands between the mark and the bracket, hence column 2.
    EXPECT_EQ(v->begin_at(), (Position{1, 2})) << "places count from after the mark";
    EXPECT_EQ(error_text("\xEF\xBB\xBF\xEF\xBB\xBF", ParseOptions{.skip_bom = true}),
              "expected value at line 1 column 1")
        << "only one mark is skipped";
}

TEST(Reader, OnlyJsonWhiteSpaceAroundTheValue) {
    EXPECT_TRUE(parse(" \t\r\n[ 1 ,\t2 ]\r\n "));
    EXPECT_EQ(error_text("1\v"), "trailing characters at line 1 column 2");
    // A no-break space is C2 A0 in UTF-8, and the error is at the first of the two bytes.
    EXPECT_EQ(error_text("1\xC2\xA0"), "trailing characters at line 1 column 2");
    // The length is given because a view made from the literal alone would stop before the zero
    // byte and parse as 1.
    EXPECT_EQ(error_text(std::string_view("1\0", 2)), "trailing characters at line 1 column 2");
}
