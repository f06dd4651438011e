#include <gtest/gtest.h>

#include "json/parse_keeping.hpp"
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

}  // namespace
}  // namespace kzo::json
