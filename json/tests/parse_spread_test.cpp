/*
 * Holds parse_spread to the result of a full parse of the same text. A Taken supplies the two
 * callbacks: one files each element under its stretch number, the other empties a stretch that is
 * to be forgotten. Joined in stretch order, the elements must equal the array that split takes out
 * of the full parse, and the value returned must equal what split leaves behind.
 */
#include "json/parse_spread.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "json/tests/damage.hpp"
#include "json/writer.hpp"

namespace kzo::json {
namespace {

// The elements a spread read handed over, stretch by stretch.
struct Taken {
    std::vector<std::vector<Value>> stretches;
    std::size_t dropped = 0;  // stretches forgotten after elements had come

    explicit Taken(std::size_t count) : stretches(count) {}

    // The callbacks hold a pointer to this object, so it must outlive the read. A stretch number
    // beyond the size asked for is refused, which fails the read instead of writing out of bounds.
    ElementSink sink() {
        return [this](std::size_t stretch, Value&& element) {
            if (stretch >= stretches.size()) return false;
            stretches[stretch].push_back(std::move(element));
            return true;
        };
    }
    StretchDrop drop() {
        return [this](std::size_t stretch) {
            if (stretch >= stretches.size()) return;
            // Counted before clearing, as an empty stretch lost nothing. Clearing keeps the
            // elements of a second reading from being added to those of the first.
            dropped += stretches[stretch].empty() ? 0 : 1;
            stretches[stretch].clear();
        };
    }
    std::size_t used() const {
        std::size_t n = 0;
        for (const auto& s : stretches) n += s.empty() ? 0 : 1;
        return n;
    }
    // Copies in stretch order, which is document order whichever stretch was filled first, and
    // leaves the stretches in place so that it can be called again.
    Value all() const {
        Elements out;
        for (const auto& s : stretches) out.insert(out.end(), s.begin(), s.end());
        return Value(std::move(out));
    }
};

// A pretty list whose line starts look like its elements also inside nested lists, where a stretch that
// starts there must not count.
std::string long_list() {
    std::string text = "{\n  \"settings\": {\"a\": [1, 2]},\n  \"items\": [\n";
    for (int i = 0; i < 80; ++i) {
        if (i > 0) text += ",\n";
        text += "  {\"url\": \"https://h.test/" + std::to_string(i) + " \\u00e9\xc3\xa9\", \"n\": -1.5e3,";
        // Elements 3, 10, 17 and so on up to 73 hold the nested list, whose lines also begin with
        // two spaces and a brace.
        if (i % 7 == 3) text += " \"log\": [\n  {\"t\": 1},\n  {\"t\": [true, null]}\n  ],";
        text += " \"ok\": false}";
    }
    return text + "\n  ],\n  \"tail\": {\"k\": [[], {}]}\n}\n";
}

// The parse's value with the member's array emptied, and that array.
std::pair<Value, Value> split(Value whole, std::string_view key) {
    Value elements = Value::array();
    if (!whole.is_object()) return {std::move(whole), std::move(elements)};
    for (Member& m : *whole.if_object())
        if (m.key == key && m.value.is_array()) {
            // The key stays, with an empty array as its value. If the key is repeated, the last
            // array replaces the earlier one in elements.
            elements = std::move(m.value);
            m.value = Value::array();
        }
    return {std::move(whole), std::move(elements)};
}

TEST(ParseSpread, ElementsComeInOrderInStretches) {
    const std::string text = long_list();
    ParseOptions options;
    // Exactly the depth of the text: root, items, element, log, its entry and the entry's own
    // array.
    options.max_depth = 6;
    auto [want_rest, want_elements] = split(*parse(text, options), "items");
    std::size_t dropped = 0;
    for (std::size_t threads = 1; threads <= 12; ++threads) {
        Taken taken(threads);
        auto rest = parse_spread(text, options, "items", taken.sink(), taken.drop(),
                                 {.threads = threads, .from_bytes = 0});
        ASSERT_TRUE(rest) << threads;
        EXPECT_EQ(*rest, want_rest);
        EXPECT_EQ(taken.all(), want_elements) << threads;
        EXPECT_EQ(taken.all().if_array()->size(), 80u);
        // A dropped stretch counts too: it had received elements, so it also shows that the work
        // was divided.
        EXPECT_GE(taken.used() + taken.dropped, threads == 1 ? 1u : 2u) << threads;
        dropped += taken.dropped;
    }
    // Some starts fell on the nested lists' lines: those stretches were read again.
    EXPECT_GT(dropped, 0u);
    // Below the size asked for, one stretch only.
    Taken one(4);
    ASSERT_TRUE(parse_spread(text, options, "items", one.sink(), one.drop(),
                             {.threads = 4, .from_bytes = text.size()}));
    EXPECT_EQ(one.used(), 1u);
}

TEST(ParseSpread, OnlyTheTopLevelArrayMemberIsSpread) {
    struct Case {
        std::string text;
        std::size_t elements;
    };
    const Case cases[] = {
        {R"({"items":[1,[2],{"items":[3]}],"x":{"items":[4]}})", 3},
        {R"({"items":{"a":[1]}})", 0},
        {R"([{"items":[1]}])", 0},
        {R"({"items":[]})", 0},
        {R"({"items":[1],"items":[2,3]})", 3},
        {R"("items")", 0},
    };
    for (const Case& c : cases) {
        Taken taken(2);
        auto rest =
            parse_spread(c.text, {}, "items", taken.sink(), taken.drop(), {.threads = 2, .from_bytes = 0});
        ASSERT_TRUE(rest) << c.text;
        EXPECT_EQ(taken.all().if_array()->size(), c.elements) << c.text;
        // Only the rest is compared with split, which keeps one array where the sink is given
        // both: [1] and [2,3] make the 3 elements expected above.
        EXPECT_EQ(*rest, split(*parse(c.text), "items").first) << c.text;
    }
}

TEST(ParseSpread, ARefusedElementFailsTheRead) {
    const std::string text = long_list();
    for (std::size_t threads : {1u, 4u}) {
        int seen = 0;
        std::mutex mutex;
        ElementSink refuse_fortieth = [&](std::size_t, Value&& element) {
            std::lock_guard lock(mutex);
            ++seen;
            // The slash and the space around 40 pick out one element, and refusing that one must
            // fail the whole read.
            return to_text(*element.find("url")).find("/40 ") == std::string::npos;
        };
        EXPECT_FALSE(parse_spread(text, {}, "items", refuse_fortieth, [](std::size_t) {},
                                  {.threads = threads, .from_bytes = 0}));
        EXPECT_GT(seen, 0);
    }
}

// Damaged at random, the spread read passes exactly where the full parse passes, with the same elements.
TEST(ParseSpread, DamagedListsPassAndFailAsTheFullParse) {
    const std::string base = long_list();
    ParseOptions options;
    options.max_depth = 6;
    const std::string bytes = "\"\\{}[],:0123456789-.etrufalsn \n\x01\x80\xc3\xed\xff";
    std::mt19937 rng(20261230);
    int failures = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string text = base;
        testing::damage_once(text, rng, bytes);
        Taken taken(4);
        auto rest =
            parse_spread(text, options, "items", taken.sink(), taken.drop(), {.threads = 4, .from_bytes = 0});
        auto full = parse(text, options);
        ASSERT_EQ(rest.has_value(), full.has_value()) << text;
        if (!full) {
            ++failures;
            // What the sink took before a failure is not compared, since the read gave no result
            // it could belong to.
            continue;
        }
        auto [want_rest, want_elements] = split(std::move(*full), "items");
        EXPECT_EQ(*rest, want_rest) << text;
        EXPECT_EQ(taken.all(), want_elements) << text;
    }
    // Without this floor, damage that seldom broke the text would leave the failing side all but
    // untested.
    EXPECT_GT(failures, 500);
}

}  // namespace
}  // namespace kzo::json
