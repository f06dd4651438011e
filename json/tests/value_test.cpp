/*
 * Checks how the value tree stores numbers, when two trees are equal, and how members are found,
 * replaced and kept in order. Most trees are built directly in code; two come from parse, to get
 * nodes that were read from text and an object with a repeated key. The tests share no state, so
 * their order does not matter.
 */
#include "json/value.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "json/reader.hpp"

using namespace kzo::json;

// The literal 5 is a signed int, but from_integer tests the sign and not the type, so it lands in
// the unsigned alternative. That is why if_i64 gives null for 5 and a pointer for -5.
TEST(Value, SignedNonNegativeIsHeldUnsigned) {
    EXPECT_EQ(Value(5).number_form(), NumberForm::Unsigned);
    EXPECT_EQ(Value(std::int64_t{5}), Value(std::uint64_t{5}));
    EXPECT_EQ(Value(-5).number_form(), NumberForm::Negative);
    EXPECT_EQ(Value(5.0).number_form(), NumberForm::Float);
    EXPECT_EQ(*Value(-5).if_i64(), -5);
    EXPECT_EQ(Value(5).if_i64(), nullptr);
}

TEST(Value, Equality) {
    struct Case {
        Value a;
        Value b;
        bool equal;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {Value(), Value(nullptr), true},
        {Value(1), Value(1.0), false},  // numbers are equal only in the same form
        {Value(-1), Value(-1.0), false},
        {Value(1.0), Value(1.0), true},
        {Value(0.0), Value(-0.0), true},  // compared as numbers
        {Value(nan), Value(nan), false},
        {Value(true), Value(1), false},
        {Value("a"), Value(std::string("a")), true},
        {Value(""), Value(), false},
        {Value(Elements{1, 2}), Value(Elements{1, 2}), true},
        {Value(Elements{1, 2}), Value(Elements{2, 1}), false},
        {Value(Elements{nan}), Value(Elements{nan}), false},
        {Value::object({{"a", 1}, {"b", 2}}), Value::object({{"a", 1}, {"b", 2}}), true},
        {Value::object({{"a", 1}, {"b", 2}}), Value::object({{"b", 2}, {"a", 1}}),
         false},  // member by member
        {Value::object(), Value::array(), false},
    };
    // The pointer difference is the row's index, counted from 0, so a failure names its case.
    for (const Case& c : cases) EXPECT_EQ(c.a == c.b, c.equal) << testing::PrintToString(&c - cases);
    EXPECT_EQ(*parse("{\"a\" : [1, 2.5]}"), Value::object({{"a", Value(Elements{1, 2.5})}}))
        << "the place a node was read from does not count";
}

TEST(Value, FindAndSet) {
    Value v = *parse(R"({"a":1,"b":2,"a":3})");
    EXPECT_EQ(*v.find("a"), Value(1)) << "the first of repeated keys";
    EXPECT_EQ(v.find("zz"), nullptr);
    v.set("a", Value("x"));
    EXPECT_EQ(v, Value::object({{"a", "x"}, {"b", 2}})) << "replaced in place, the later repeat dropped";
    v.set("c", Value(true));
    EXPECT_EQ(v.if_object()->back().key, "c") << "a new key is appended";
    EXPECT_EQ(Value(5).find("a"), nullptr);
    // A null value turns into an empty object on set, whereas find on a number, just above, gives
    // null and converts nothing.
    Value n;
    n.set("k", 1);
    EXPECT_EQ(n, Value::object({{"k", 1}}));
}

TEST(Value, SortedObjectsKeepByteOrder) {
    Value v = Value::object();
    // The keys come out of order so that insertion is needed at the front ("a"), in the middle
    // ("B") and at the end ("b").
    for (const char* key : {"ab", "b", "a", "", "B", "\xC3\xA9", "a\x01", "abc"})
        v.set_sorted(key, Value(key));
    std::vector<std::string> keys;
    for (const Member& m : *v.if_object()) keys.push_back(m.key);
    EXPECT_EQ(keys, (std::vector<std::string>{"", "B", "a", "a\x01", "ab", "abc", "b", "\xC3\xA9"}))
        << "a key that begins a longer one comes first; bytes compare unsigned";
    v.set_sorted("ab", Value(7));
    EXPECT_EQ(*v.find("ab"), Value(7));
    EXPECT_EQ(v.if_object()->size(), 8u);

    // Sorting gives a:2, b:1, b:3, and then the later b overwrites the earlier one.
    Value s = Value::sorted_object({{"b", 1}, {"a", 2}, {"b", 3}});
    EXPECT_EQ(s, Value::object({{"a", 2}, {"b", 3}})) << "of a repeated key the last value stays";
}

TEST(Value, AsF64TakesAnyNumber) {
    EXPECT_EQ(Value(3).as_f64(), 3.0);
    EXPECT_EQ(Value(-3).as_f64(), -3.0);
    EXPECT_EQ(Value(0.5).as_f64(), 0.5);
    EXPECT_FALSE(Value("3").as_f64());
}
