// Random bytes and random damage to valid texts: the reader never crashes, and it either gives a
// value that writes and reads back the same, or an error from its own list with a place inside
// the text.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "json/reader.hpp"
#include "json/record.hpp"
#include "json/writer.hpp"

using namespace kzo::json;

namespace fuzz {

// Feeds damaged seeds, random bytes and very deep nesting to the reader and checks what comes out.
// The first two go through check_one, which writes a parsed value in both layouts, reads it back
// and tries it as this record, or else checks the error's message and place. Tally carries the
// counts of both outcomes back to the test. The generators start from fixed numbers, so a failing
// run can be repeated with the same standard library.
struct Leaf {
    std::string s;
    std::uint16_t n = 0;
    std::optional<double> d;
    std::vector<std::uint64_t> list;
};

}  // namespace fuzz

// Has to stand before the first read or write of a Leaf, since a template cannot be specialised
// after it has been instantiated for that type.
template <>
struct kzo::json::Record<fuzz::Leaf> {
    using C = fuzz::Leaf;
    static constexpr std::string_view name = "Leaf";
    // No field is required, so an empty object reads as a default Leaf. The array form is allowed,
    // so the seed ["S",1,2.5,[1,2,3]] fills s, n, d and list in this order. With the alias, the
    // seed holding both "S" and "s" is valid JSON but fails here as a duplicate field.
    static constexpr auto fields = std::to_array<Field<C>>({
        field<&C::s>("s").alias("S"),
        field<&C::n>("n"),
        field<&C::d>("d"),
        field<&C::list>("list"),
    });
};

namespace {

// Bare messages without the place. A new reader message must be added here and the size raised
// with it; a size larger than the list would leave empty entries that match an empty message.
const std::array<std::string_view, 20> kMessages = {
    "EOF while parsing a value",
    "EOF while parsing a string",
    "EOF while parsing a list",
    "EOF while parsing an object",
    "expected value",
    "expected ident",
    "expected `:`",
    "expected `,` or `]`",
    "expected `,` or `}`",
    "key must be a string",
    "invalid escape",
    "invalid number",
    "number out of range",
    "control character (\\u0000-\\u001F) found while parsing a string",
    "invalid unicode code point",
    "lone leading surrogate in hex escape",
    "unexpected end of hex escape",
    "trailing characters",
    "recursion limit exceeded",
    "trailing comma",
};

// Each is valid once a byte-order mark is skipped. The third nests eight levels deep, so undamaged
// it passes the limit of 128 and fails the limit of 4.
const std::array<std::string_view, 8> kSeeds = {
    R"({"s":"a\"b\\c\u00e9\ud83d\ude00","n":65535,"d":-1.5e-7,"list":[0,18446744073709551615]})",
    R"([1,-0,0.5,1e300,-9223372036854775808,true,false,null,{"a":[{}],"b":""}])",
    "{\n  \"nested\": [[[[{\"x\": [1, 2, {\"y\": null}]}]]]],\n  \"t\": \"\\t\\n\\r\\b\\f\\/\"\n}",
    R"(["S",1,2.5,[1,2,3]])",
    R"({"S":"x","s":"y"})",
    R"("\u0000\u001f")",
    R"(-12345678901234567890123.456e-7)",
    "\xEF\xBB\xBF{\"bom\": \"\xC3\xA9\"}",
};

struct Tally {
    int parsed = 0;
    int failed = 0;
};

// Returns void because the ASSERT macros leave the function with a plain return; callers wrap it
// in ASSERT_NO_FATAL_FAILURE to stop on such a failure.
void check_one(const std::string& text, std::size_t max_depth, Tally& tally) {
    auto v = parse(text, ParseOptions{.max_depth = max_depth});
    ++(v ? tally.parsed : tally.failed);
    if (v) {
        for (bool pretty : {false, true}) {
            std::string written = to_text(*v, WriteOptions{.pretty = pretty});
            // The same limit as before is enough, since writing must not add nesting.
            auto back = parse(written, ParseOptions{.max_depth = max_depth});
            ASSERT_TRUE(back) << written;
            ASSERT_EQ(*back, *v) << written;
        }
        // Reading a record from anything fails cleanly or succeeds; never crashes.
        auto leaf = read<fuzz::Leaf>(*v);
        if (leaf) {
            auto again = write_text(*leaf);
            ASSERT_TRUE(again);
            // Only success is required here, the values are not compared. The writer uses the key
            // "s" and not its alias, so the text cannot fail as a duplicate.
            ASSERT_TRUE(read_text<fuzz::Leaf>(*again)) << *again;
        } else {
            ASSERT_FALSE(leaf.error().message.empty());
        }
        return;
    }
    const Error& e = v.error();
    ASSERT_NE(std::find(kMessages.begin(), kMessages.end(), e.message), kMessages.end()) << e.message;
    // Must come before the uses of e.at below, which dereference the optional.
    ASSERT_TRUE(e.at);
    // Text without a line feed has one line, and each line feed starts another.
    const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    ASSERT_GE(e.at->line, 1u);
    ASSERT_LE(e.at->line, lines);
    // A loose bound, the whole text and not the line. Zero is allowed: nothing may have been
    // consumed on the line yet.
    ASSERT_LE(e.at->column, text.size());
}

std::string mutate(std::string text, std::mt19937& random) {
    static constexpr std::string_view kAlphabet =
        "[]{}\",:\\-+0123456789eE.tfnlrsau \n\t\r\x01\x7F\xC3\xA9\xFF\xED";
    // Gives 0 to n - 1. n must not be zero, as n - 1 would wrap around; hence the checks for empty
    // text and the `+ 1` where the end is a valid place.
    auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    const int edits = 1 + static_cast<int>(pick(4));
    for (int e = 0; e < edits; ++e) {
        switch (pick(6)) {
            case 0:
                if (!text.empty()) text[pick(text.size())] = kAlphabet[pick(kAlphabet.size())];
                break;
            case 1:
                text.insert(text.begin() + static_cast<std::ptrdiff_t>(pick(text.size() + 1)),
                            kAlphabet[pick(kAlphabet.size())]);
                break;
            case 2:
                if (!text.empty()) text.erase(pick(text.size()), 1);
                break;
            case 3:
                text.resize(pick(text.size() + 1));
                break;
            case 4:
                if (!text.empty()) {
                    std::size_t from = pick(text.size());
                    // Keeps the slice inside the text: with size 10 and from 7, len is 1 to 3.
                    std::size_t len = pick(text.size() - from) + 1;
                    text.insert(pick(text.size() + 1), text.substr(from, len));
                }
                break;
            default:
                // Flips one bit; bit 7 turns an ASCII byte into one that is not.
                if (!text.empty()) text[pick(text.size())] ^= static_cast<char>(1 << pick(8));
                break;
        }
    }
    return text;
}

}  // namespace

TEST(Fuzz, SeedsAreValid) {
    for (std::string_view seed : kSeeds) EXPECT_TRUE(parse(seed, ParseOptions{.skip_bom = true})) << seed;
}

TEST(Fuzz, MutatedTextsParseOrFailCleanly) {
    std::mt19937 random(7);
    Tally tally;
    for (int i = 0; i < 30000; ++i) {
        std::string text = mutate(std::string(kSeeds[static_cast<std::size_t>(i) % kSeeds.size()]), random);
        // Every third text gets the low limit. Three and the eight seeds share no factor, so each
        // seed meets both limits.
        ASSERT_NO_FATAL_FAILURE(check_one(text, i % 3 == 0 ? 4 : 128, tally)) << testing::PrintToString(text);
    }
    // Both outcomes must be common, or the mutations test nothing.
    EXPECT_GT(tally.parsed, 1000);
    EXPECT_GT(tally.failed, 1000);
}

TEST(Fuzz, RandomBytesParseOrFailCleanly) {
    std::mt19937 random(11);
    // Drawn as int and then cast, because the standard does not allow a character type for this
    // distribution.
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> length(0, 40);
    Tally tally;
    for (int i = 0; i < 30000; ++i) {
        std::string text(static_cast<std::size_t>(length(random)), '\0');
        for (char& c : text) c = static_cast<char>(byte(random));
        ASSERT_NO_FATAL_FAILURE(check_one(text, 128, tally)) << testing::PrintToString(text);
    }
}

TEST(Fuzz, DeepInputStopsAtTheLimit) {
    // Far deeper than the limit, never deeper than it on the stack.
    std::string deep(100000, '[');
    auto v = parse(deep);
    ASSERT_FALSE(v);
    // The default limit is 128, so the 129th bracket is refused.
    EXPECT_EQ(v.error().text(), "recursion limit exceeded at line 1 column 129");
    std::string objects;
    // Each round opens two levels, an object and an array: 64 rounds reach 128, and the next brace
    // is refused.
    for (int i = 0; i < 20000; ++i) objects += "{\"k\":[";
    EXPECT_EQ(parse(objects).error().message, "recursion limit exceeded");
}
