#include <gtest/gtest.h>

#include <mutex>
#include <random>
#include <string>

#include "json/parse_keeping.hpp"
#include "json/tests/damage.hpp"
#include "json/writer.hpp"

namespace kzo::json {
namespace {

constexpr std::string_view kKeep[] = {"settings"};

TEST(ParseKeeping, KeepsTheNamedMembersAndFailsExactlyAsParse) {
    struct Case {
        std::string text;
        std::string kept;  // the kept value as text; empty: it fails
    };
    std::vector<Case> cases = {
        {R"({"items":[1,{"a":[true]}],"settings":{"x":1},"more":"y"})", R"({"settings":{"x":1}})"},
        {R"({"settings":1,"settings":2})", R"({"settings":1,"settings":2})"},
        {R"([{"items":1}])", R"([{"items":1}])"},
        {R"({"items":[1,2,}],"settings":{}})", ""},
        {R"({"items":[1e999],"settings":{}})", ""},
        {R"({"items":"\ud800","settings":{}})", ""},
        {R"({"items":[[[[1]]]],"settings":{}})", ""},
        {R"({"items":{"a":1} x)", ""},
    };
    ParseOptions options;
    options.max_depth = 4;
    for (const Case& c : cases) {
        auto kept = parse_keeping(c.text, options, kKeep);
        auto whole = parse(c.text, options);
        ASSERT_EQ(kept.has_value(), whole.has_value()) << c.text;
        if (!kept) {
            EXPECT_EQ(kept.error().text(), whole.error().text()) << c.text;
            EXPECT_TRUE(c.kept.empty()) << c.text;
            continue;
        }
        EXPECT_EQ(to_text(*kept), c.kept) << c.text;
    }
}

// The members that are only checked pass and fail exactly as the full parse: random damage to a
// document with every kind of value, escapes and multi-byte text in the members that are not kept.
TEST(ParseKeeping, DamagedDocumentsFailExactlyWhenTheFullParseFails) {
    const std::string base =
        "{\"items\":[{\"url\":\"https://h.test/a b\\u00e9\\ud83d\\ude00\\n\",\"n\":-12.5e-3,\"z\":0,"
        "\"big\":18446744073709551616,\"t\":[true,false,null],\"s\":\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80 "
        "plain text that runs past eight bytes\\\"\\\\\\/\\b\\f\\r\\t\"}],"
        "\"settings\":{\"a\":[1,2]},\"tail\":{\"k\":[[],{}]}}";
    ParseOptions options;
    options.max_depth = 6;
    ASSERT_TRUE(parse(base, options));
    ASSERT_TRUE(parse_keeping(base, options, kKeep));
    const std::string bytes =
        "\"\\{}[],:0123456789-+.eEtrufalsn \x01\x7f\x80\xbf\xc0\xc3\xe2\xed\xf0\xf5\xff";
    std::mt19937 rng(20261228);
    int failures = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string text = base;
        const int edits = 1 + static_cast<int>(rng() % 3);
        for (int e = 0; e < edits; ++e) {
            testing::damage_once(text, rng, bytes);
        }
        auto kept = parse_keeping(text, options, kKeep);
        auto whole = parse(text, options);
        ASSERT_EQ(kept.has_value(), whole.has_value()) << text;
        if (!whole) {
            ++failures;
            EXPECT_EQ(kept.error().text(), whole.error().text()) << text;
        }
    }
    EXPECT_GT(failures, 5000);  // the damage did reach the checks
}

// A long list checked in stretches at once: a pretty-printed list whose line starts look like elements
// of the list also inside nested lists (where a stretch that starts there must not count), damaged at
// random, passes and fails exactly as the full parse, and every range the threads pass is inside the list.
TEST(ParseKeeping, ListsCheckedInStretchesPassAndFailAsTheFullParse) {
    std::string base = "{\n  \"settings\": {\"a\": [1, 2]},\n  \"items\": [\n";
    for (int i = 0; i < 60; ++i) {
        if (i > 0) base += ",\n";
        base += "  {\"url\": \"https://h.test/" + std::to_string(i) + " \\u00e9\xc3\xa9\", \"n\": -1.5e3,";
        // Nested elements at the list's own indentation.
        if (i % 7 == 3) base += " \"log\": [\n  {\"t\": 1},\n  {\"t\": [true, null]}\n  ],";
        base += " \"ok\": false}";
    }
    base += "\n  ],\n  \"tail\": {\"k\": [[], {}]}\n}\n";
    ParseOptions options;
    options.max_depth = 6;
    options.progress_step = 64;
    StretchOptions stretches;
    stretches.threads = 4;
    stretches.from_bytes = 0;
    std::mutex mutex;
    std::size_t ranges = 0;
    bool inside = true;
    const std::size_t list_from = base.find("\"items\"");
    stretches.on_range_passed = [&](std::size_t from, std::size_t to) {
        std::lock_guard lock(mutex);
        ++ranges;
        inside = inside && from >= list_from && from < to && to <= base.size();
    };
    auto whole = parse(base, options);
    ASSERT_TRUE(whole);
    auto kept = parse_keeping(base, options, kKeep, stretches);
    ASSERT_TRUE(kept);
    EXPECT_EQ(to_text(*kept), R"({"settings":{"a":[1,2]}})");
    EXPECT_GT(ranges, 0u);
    EXPECT_TRUE(inside);

    const std::string bytes = "\"\\{}[],:0123456789-.etrufalsn \n\x01\x80\xc3\xed\xff";
    std::mt19937 rng(20261229);
    int failures = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string text = base;
        testing::damage_once(text, rng, bytes);
        auto checked = parse_keeping(text, options, kKeep, stretches);
        auto full = parse(text, options);
        ASSERT_EQ(checked.has_value(), full.has_value()) << text;
        if (!full) {
            ++failures;
            EXPECT_EQ(checked.error().text(), full.error().text()) << text;
        } else {
            EXPECT_EQ(to_text(*checked), to_text(*parse_keeping(text, options, kKeep))) << text;
        }
    }
    EXPECT_GT(failures, 500);
}

}  // namespace
}  // namespace kzo::json
