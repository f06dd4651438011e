/*
 * Checks the text the writer produces, compact and pretty, and that the reader turns it back into
 * an equal tree. The writer is driven in three ways: through to_text on a finished tree, through
 * streaming calls where a key precedes its value, and through forks that are filled separately and
 * joined in order. A writer made by value_builder takes the same streaming calls but yields a
 * tree. Expected trees mostly come from the parsed helper, so a fault in the reader can also show
 * up as a failure here.
 */
#include "json/writer.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "json/number_text.hpp"
#include "json/reader.hpp"

using namespace kzo::json;

namespace {

// Reports a parse error without stopping the test and hands back null, so the caller's comparison
// still runs. The error is touched only on failure, because the streamed part of EXPECT_TRUE is
// not evaluated when the check holds.
Value parsed(std::string_view text) {
    auto v = parse(text);
    EXPECT_TRUE(v) << text << ": " << v.error().text();
    return v ? *v : Value();
}

}  // namespace

TEST(Writer, CompactHasNoBlanks) {
    const std::string_view text =
        R"({"a":[1,-2,1.5,true,false,null,"x"],"b":{},"c":[],"d":{"e":{"f":[[]]}}})";
    EXPECT_EQ(to_text(parsed(
                  " { \"a\" : [ 1 , -2 , 1.5 , true , false , null , \"x\" ] , \"b\" : { } , \"c\" : [ ] ,"
                  " \"d\" : { \"e\" : { \"f\" : [ [ ] ] } } } ")),
              text);
}

TEST(Writer, PrettyForm) {
    Value v = parsed(R"({"a":[1,2],"b":{},"c":[],"d":{"e":null,"f":[{}]},"g":"x"})");
    EXPECT_EQ(to_text(v, WriteOptions{.pretty = true}),
              "{\n"
              "  \"a\": [\n"
              "    1,\n"
              "    2\n"
              "  ],\n"
              "  \"b\": {},\n"
              "  \"c\": [],\n"
              "  \"d\": {\n"
              "    \"e\": null,\n"
              "    \"f\": [\n"
              "      {}\n"
              "    ]\n"
              "  },\n"
              "  \"g\": \"x\"\n"
              "}");
    EXPECT_EQ(to_text(Value::object(), WriteOptions{.pretty = true}), "{}");
    EXPECT_EQ(to_text(Value(5), WriteOptions{.pretty = true}), "5");
}

TEST(Writer, StringEscapes) {
    std::string s = "\"\\/\b\f\n\r\t";
    // The zero byte is appended as a char; inside a literal it would end the string early, since
    // += on a const char* stops at the first zero.
    s += '\0';
    s += "\x01\x1F\x7F \xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80<>&'";
    EXPECT_EQ(
        to_text(Value(s)),
        "\"\\\"\\\\/\\b\\f\\n\\r\\t\\u0000\\u0001\\u001f\x7F \xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80<>&'\"");
    // The literals are split before the b because a hex escape takes as many hex digits as follow,
    // and b is one. The final C3 opens a two-byte sequence that is cut off, and it too becomes one
    // EF BF BD.
    EXPECT_EQ(to_text(Value(std::string_view("a\xFF"
                                             "b\xC3"))),
              "\"a\xEF\xBF\xBD"
              "b\xEF\xBF\xBD\"")
        << "bytes that are not UTF-8 become U+FFFD, so the output always reads back";
    Writer w;
    w.begin_object();
    w.key("k\"\n");
    w.null_value();
    w.end_object();
    EXPECT_EQ(w.text(), "{\"k\\\"\\n\":null}") << "keys are escaped alike";
}

TEST(Writer, NumberForms) {
    struct Case {
        Value value;
        std::string_view text;
    };
    // Whole doubles keep a ".0" so that they read back as Float and not as Unsigned. The rows on
    // both sides of a switch in notation pin it down: 1e15 is written out while 1e16 takes an
    // exponent, and 0.00001 is written out while 1e-6 is not. JSON has no NaN or infinity, so
    // these become null.
    const Case cases[] = {
        {Value(0), "0"},
        {Value(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615"},
        {Value(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
        {Value(-1), "-1"},
        {Value(1.0), "1.0"},
        {Value(-0.0), "-0.0"},
        {Value(0.0), "0.0"},
        {Value(0.1), "0.1"},
        {Value(1.5), "1.5"},
        {Value(-2.5), "-2.5"},
        {Value(1700000000.5), "1700000000.5"},
        {Value(1700000000.0), "1700000000.0"},
        {Value(1e15), "1000000000000000.0"},
        {Value(1e16), "1e16"},
        {Value(1.5e16), "1.5e16"},
        {Value(123456789012345678.0), "1.2345678901234568e17"},
        {Value(1e300), "1e300"},
        {Value(-1e300), "-1e300"},
        {Value(0.00001), "0.00001"},
        {Value(0.000012), "0.000012"},
        {Value(1e-6), "1e-6"},
        {Value(1.5e-7), "1.5e-7"},
        {Value(5e-324), "5e-324"},
        {Value(std::numeric_limits<double>::max()), "1.7976931348623157e308"},
        {Value(0.30000000000000004), "0.30000000000000004"},
        {Value(std::numeric_limits<double>::quiet_NaN()), "null"},
        {Value(std::numeric_limits<double>::infinity()), "null"},
        {Value(-std::numeric_limits<double>::infinity()), "null"},
    };
    for (const Case& c : cases) EXPECT_EQ(to_text(c.value), c.text);
}

TEST(Writer, ShortestDoublesReadBackExactly) {
    // The fixed seed gives the same sequence on each run, so a failure can be repeated.
    std::mt19937_64 random(20240611);
    for (int i = 0; i < 20000; ++i) {
        // Random bits, not random magnitudes, spread the samples over the whole exponent range and
        // both signs.
        double d = std::bit_cast<double>(random());
        // NaN and infinities have no JSON number to read back.
        if (!std::isfinite(d)) continue;
        std::string text = format_json_double(d);
        double back = 0;
        auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), back);
        ASSERT_EQ(ec, std::errc()) << text;
        // from_chars also succeeds when it stops early, so the end pointer must show that the
        // whole text was used.
        ASSERT_EQ(ptr, text.data() + text.size()) << text;
        // Bits are compared because == would accept 0.0 for -0.0.
        ASSERT_EQ(std::bit_cast<std::uint64_t>(back), std::bit_cast<std::uint64_t>(d)) << text;
        // And the reader gives the same double back, in the float form.
        auto v = parse(text);
        ASSERT_TRUE(v && v->if_double()) << text;
        ASSERT_EQ(std::bit_cast<std::uint64_t>(*v->if_double()), std::bit_cast<std::uint64_t>(d)) << text;
    }
}

TEST(Writer, ValueRoundTrips) {
    const std::string_view texts[] = {
        R"(null)",
        R"([0,1,-1,1.0,-0.0,1e300,0.1,18446744073709551615,-9223372036854775808])",
        R"({"b":1,"a":{"b":[true,false,null]},"b":"dup"})",
        R"("\u0000\u001f\"\\é😀")",
        R"([[],{},[{}],{"":""}])",
    };
    // Comparing trees does not notice a lost sign on -0.0, which equals 0.0; the byte comparison
    // at the end does, through texts[1].
    for (std::string_view text : texts) {
        Value v = parsed(text);
        for (bool pretty : {false, true}) {
            std::string written = to_text(v, WriteOptions{.pretty = pretty});
            auto back = parse(written);
            ASSERT_TRUE(back) << written;
            EXPECT_EQ(*back, v) << written;
        }
    }
    // Canonical compact texts come back byte for byte.
    for (std::string_view text : {texts[1], texts[2], texts[4]}) EXPECT_EQ(to_text(parsed(text)), text);
}

// Commas, line breaks and indentation come from the writer alone; the caller gives just keys,
// values and matching begin and end calls.
TEST(Writer, StreamingMatchesWritingAValue) {
    Writer w(WriteOptions{.pretty = true});
    w.begin_object();
    w.key("list");
    w.begin_array();
    w.unsigned_value(1);
    w.signed_value(-1);
    w.double_value(2.0);
    w.begin_object();
    w.end_object();
    w.end_array();
    w.key("s");
    w.string_value("x");
    w.key("b");
    w.bool_value(true);
    w.end_object();
    Value v = parsed(R"({"list":[1,-1,2.0,{}],"s":"x","b":true})");
    EXPECT_EQ(w.text(), to_text(v, WriteOptions{.pretty = true}));
}

TEST(Writer, BuildsValues) {
    Writer w = Writer::value_builder();
    w.begin_object();
    w.key("a");
    w.begin_array();
    w.unsigned_value(1);
    w.begin_object();
    w.key("x");
    w.null_value();
    w.end_object();
    w.end_array();
    w.key("b");
    // The tree must hold null here: a stored NaN would equal nothing and make the comparison below
    // fail.
    w.double_value(std::numeric_limits<double>::quiet_NaN());
    w.key("c");
    w.signed_value(-3);
    w.end_object();
    EXPECT_EQ(w.take_value(), parsed(R"({"a":[1,{"x":null}],"b":null,"c":-3})"));
}

TEST(Writer, FirstFailureStays) {
    Writer w;
    EXPECT_FALSE(w.failed());
    w.fail(Error{"first", std::nullopt});
    w.fail(Error{"second", std::nullopt});
    ASSERT_TRUE(w.failed());
    EXPECT_EQ(w.failure()->message, "first");
}

namespace {

// An array's elements written straight, and in runs by forks joined back in order: the same text at every
// split, pretty and compact, with the fork's failure kept.
TEST(Writer, ForksJoinedInOrderContinueTheTextExactly) {
    const Value elements = parsed(R"([1,{"a":[true,null],"b":{}},[],"x\n",-2.5,[[{}]]])");
    const Elements& list = *elements.if_array();
    for (bool pretty : {false, true}) {
        // Elements before first_split go to a, those before second_split to b, the rest to c. With
        // splits 0 and 2, a stays empty, b takes elements 0 and 1, and c takes the other four.
        auto write = [&](std::size_t first_split, std::size_t second_split) {
            Writer w(WriteOptions{.pretty = pretty});
            w.begin_object();
            w.key("items");
            w.begin_array();
            // The flag says whether any element precedes the fork's run. It has to be passed in,
            // because all three forks are taken before anything is written to them. It stays right
            // when a run is empty: c asks about second_split, which covers both a and b.
            Writer a = w.fork(false);
            Writer b = w.fork(first_split > 0);
            Writer c = w.fork(second_split > 0);
            for (std::size_t i = 0; i < list.size(); ++i)
                (i < first_split ? a : i < second_split ? b : c).value(list[i]);
            // The order of the joins sets the order of the text, whichever fork was filled first.
            w.join(std::move(a));
            w.join(std::move(b));
            w.join(std::move(c));
            w.end_array();
            // Writing on after the array shows that the parent's own state is right once the forks
            // are joined.
            w.key("after");
            w.bool_value(true);
            w.end_object();
            return w.take_text();
        };
        const std::string straight =
            to_text(parsed(R"({"items":[1,{"a":[true,null],"b":{}},[],"x\n",-2.5,[[{}]]],"after":true})"),
                    WriteOptions{.pretty = pretty});
        // Six elements give 28 pairs with first <= second, including those where one or two forks
        // stay empty.
        for (std::size_t first = 0; first <= list.size(); ++first)
            for (std::size_t second = first; second <= list.size(); ++second)
                EXPECT_EQ(write(first, second), straight) << pretty << " " << first << " " << second;
        // An empty array stays [] when no fork wrote anything.
        Writer w(WriteOptions{.pretty = pretty});
        w.begin_array();
        w.join(w.fork(false));
        w.end_array();
        EXPECT_EQ(w.text(), "[]");
    }
    // A failure recorded in a fork must reach the parent at the join, since the parent is the one
    // asked afterwards.
    Writer w;
    w.begin_array();
    Writer part = w.fork(false);
    part.fail(Error{"bad path", std::nullopt});
    w.join(std::move(part));
    w.end_array();
    ASSERT_TRUE(w.failed());
    EXPECT_EQ(w.failure()->text(), "bad path");
}

}  // namespace
