#include "platform/text/named_fill.hpp"

#include <gtest/gtest.h>

#include <string_view>
#include <utility>
#include <vector>

namespace kzo::platform {
namespace {

TEST(FillNamed, PutsTheFirstValueOfEachKnownNameAndLeavesTheRestAsWritten) {
    struct Case {
        std::string_view pattern;
        std::vector<NamedText> values;
        std::string_view want;
    };
    const Case cases[] = {
        {"{n} of {total}", {{"n", "5"}}, "5 of {total}"},
        {"{a}{a}", {{"a", "1"}, {"a", "2"}}, "11"},
        {"a {b", {{"b", "x"}}, "a {b"},
        {"a } b {", {}, "a } b {"},
        {"{a{b} c", {{"a{b", "X"}}, "X c"},
        {"{} x", {{"", "v"}}, "v x"},
        {"", {{"a", "1"}}, ""},
        // No marks, even around a right-to-left value: that is the interface wording's business.
        {"file {x}", {{"x", "\u05E9\u05DC\u05D5\u05DD"}}, "file \u05E9\u05DC\u05D5\u05DD"},
    };
    for (const Case& c : cases) EXPECT_EQ(fill_named(c.pattern, c.values), c.want) << c.pattern;
}

// The interface wording marks only the values, so a value must stay one piece, apart from the runs around it.
TEST(FillNamed, CutsThePatternIntoItsRunsAndValues) {
    const std::vector<NamedText> values{{"who", "Ann"}};
    const std::vector<PatternPiece> pieces = pattern_pieces("hi {who}, {nobody}!", values);
    const std::vector<std::pair<bool, std::string_view>> want{
        {false, "hi "}, {true, "Ann"}, {false, ", "}, {false, "{nobody}"}, {false, "!"}};
    ASSERT_EQ(pieces.size(), want.size());
    for (std::size_t k = 0; k < want.size(); ++k) {
        EXPECT_EQ(pieces[k].is_value, want[k].first) << k;
        EXPECT_EQ(pieces[k].text, want[k].second) << k;
    }
}

TEST(FillNamed, ReadsOwnedPairs) {
    const std::vector<std::pair<std::string, std::string>> owned{{"path", "/d/a b"}, {"n", "2"}};
    EXPECT_EQ(fill_named("{n} in {path}", named_texts(owned)), "2 in /d/a b");
}

}  // namespace
}  // namespace kzo::platform
