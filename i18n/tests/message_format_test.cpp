#include "i18n/message_format.hpp"

#include <gtest/gtest.h>

namespace kzo::i18n {
namespace {

#define LRI "\u2066"
#define RLI "\u2067"
#define FSI "\u2068"
#define PDI "\u2069"
#define LRE "\u202A"
#define RLE "\u202B"
#define PDF "\u202C"
#define LRO "\u202D"
#define RLM "\u200F"
#define HEBREW "\u05E9\u05DC\u05D5\u05DD"               // shalom
#define ARABIC_SAVED "\u062A\u0645 \u062D\u0641\u0638"  // "saved"

struct FormatCase {
    const char* pattern;
    std::vector<NamedValue> values;
    const char* expected;
};

class FormatNamed : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatNamed, FillsPlaceholdersAndIsolatesOnlyWhenBidiTextIsPresent) {
    const FormatCase& c = GetParam();
    EXPECT_EQ(format_named(c.pattern, c.values), c.expected) << c.pattern;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FormatNamed,
    ::testing::Values(
        FormatCase{"{n} of {total}", {{"n", "5"}}, "5 of {total}"}, FormatCase{"a {b", {{"b", "x"}}, "a {b"},
        FormatCase{"a } b", {}, "a } b"}, FormatCase{"{}", {}, "{}"}, FormatCase{"{} x", {{"", "v"}}, "v x"},
        FormatCase{"{a{b} c", {{"a{b", "X"}}, "X c"}, FormatCase{"{a}{a}", {{"a", "1"}, {"a", "2"}}, "11"},
        FormatCase{"{N} {n}", {{"n", "low"}}, "{N} low"},
        // A left-to-right message with plain values gets no marks at all.
        FormatCase{"Saved {file} ({size})", {{"file", "a.zip"}, {"size", "1 MB"}}, "Saved a.zip (1 MB)"},
        // One right-to-left value isolates every value; an empty value adds nothing.
        FormatCase{"Hello {name}, {other}{empty}!",
                   {{"name", HEBREW}, {"other", "Bob"}, {"empty", ""}},
                   "Hello " FSI HEBREW PDI ", " FSI "Bob" PDI "!"},
        // A right-to-left message isolates its left-to-right values.
        FormatCase{ARABIC_SAVED " {file} ({size})",
                   {{"file", "a.zip"}, {"size", "1 MB"}},
                   ARABIC_SAVED " " FSI "a.zip" PDI " (" FSI "1 MB" PDI ")"},
        // A value that is already one isolate keeps its own initiator; its marks isolate the others too.
        FormatCase{"{x} and {y}", {{"x", LRI "42" PDI}, {"y", "abc"}}, LRI "42" PDI " and " FSI "abc" PDI},
        FormatCase{"{x}", {{"x", LRI "4" PDF "2" PDI}}, LRI "42" PDI},
        // A mark inside a value is enough.
        FormatCase{"file {x}", {{"x", "a" RLM "b"}}, "file " FSI "a" RLM "b" PDI},
        // The name of an unknown placeholder with a right-to-left letter still counts.
        FormatCase{"{" HEBREW "} {v}", {{"v", "x"}}, "{" HEBREW "} " FSI "x" PDI}));

TEST(IsolateText, BalancesTheTextsOwnMarks) {
    struct {
        char32_t opening;
        const char* text;
        const char* expected;
    } cases[] = {
        {kFsi, "x" PDF, FSI "x" PDI},
        {kFsi, RLE "x", FSI RLE "x" PDF PDI},
        {kLri, LRI RLE "x" PDI, LRI LRI RLE "x" PDF PDI PDI},
        {kLri, "", LRI PDI},
        {kFsi, PDI "x", FSI "x" PDI},
        {kFsi, LRO "a" RLI "b", FSI LRO "a" RLI "b" PDI PDF PDI},
        {kFsi, LRE "a" PDF PDF "b", FSI LRE "a" PDF "b" PDI},
        {kLri, "1,234", LRI "1,234" PDI},
    };
    for (const auto& c : cases) EXPECT_EQ(isolate_text(c.opening, c.text), c.expected) << c.text;
}

TEST(IsolateText, WholeIsolatesCloseOnTheirLastCharacter) {
    EXPECT_TRUE(is_whole_isolate(LRI "42" PDI));
    EXPECT_TRUE(is_whole_isolate(FSI LRI "a" PDI PDI));
    EXPECT_FALSE(is_whole_isolate(LRI "a" PDI LRI "b" PDI));
    EXPECT_FALSE(is_whole_isolate(LRI "a"));
    EXPECT_FALSE(is_whole_isolate("x"));
    EXPECT_FALSE(is_whole_isolate(""));
    EXPECT_FALSE(is_whole_isolate(RLE "a" PDF));
}

TEST(StripIsolates, RemovesOnlyTheIsolateMarks) {
    EXPECT_EQ(strip_isolates(LRI "1,234" PDI " files"), "1,234 files");
    EXPECT_EQ(strip_isolates(FSI HEBREW PDI RLM), HEBREW RLM);
    EXPECT_EQ(strip_isolates("plain"), "plain");
}

TEST(RightToLeftText, IsFoundByBidiClass) {
    EXPECT_TRUE(contains_right_to_left(HEBREW));
    EXPECT_TRUE(contains_right_to_left("x " ARABIC_SAVED));
    EXPECT_FALSE(contains_right_to_left("abc 123 " LRI PDI));
    EXPECT_FALSE(contains_right_to_left("\u0661\u0662"));  // Arabic-Indic digits are AN, not AL
}

}  // namespace
}  // namespace kzo::i18n
