/*
 * Tables of inputs and expected results for the text helpers: UTF-8 validity, quoting, trimming,
 * percent decoding and whole numbers. The tests share no state, and the table loops print the
 * input of a failing row. Malformed bytes appear in several tables, since the helpers differ in
 * what they do there: refuse, replace or stop.
 */
#include "platform/text/text.hpp"
#include "platform/text/decimal.hpp"
#include "platform/text/quoted_list.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

using namespace kzo::platform;

TEST(Utf8, ValidityTable) {
    struct Case {
        std::string_view bytes;
        bool valid;
    };
    // The last row is split into two literals because a hexadecimal escape takes in all the
    // hexadecimal digits after it, and "b" is one.
    const Case cases[] = {
        {"", true},
        {"plain ascii", true},
        {"\xC3\xA9", true},           // é
        {"\xE2\x82\xAC", true},       // €
        {"\xF0\x9F\x98\x80", true},   // emoji
        {"\xC3", false},              // cut short
        {"\xC0\xAF", false},          // overlong '/'
        {"\xE0\x80\xAF", false},      // overlong, three bytes
        {"\xED\xA0\x80", false},      // surrogate D800
        {"\xF4\x90\x80\x80", false},  // above U+10FFFF
        {"\xFF", false},
        {"a\x80"
         "b",
         false},  // lone continuation byte
    };
    for (const auto& c : cases) EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
}

TEST(DebugQuoted, EscapesQuotesBackslashesControlCharactersAndBytesThatAreNoUtf8) {
    // Expected texts that need a byte escape are ordinary literals, since a raw string would keep
    // the backslash. The two bytes after "bad" give two replacements: 0xFF starts no sequence, and
    // 0xC3 lacks its second byte.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"", R"("")"},
        {"plain", R"("plain")"},
        {"say \"hi\"", R"("say \"hi\"")"},
        {"a\\b", R"("a\\b")"},
        {"tab\tline\nback\r", R"("tab\tline\nback\r")"},
        {std::string_view("nul\0end", 7), R"("nul\0end")"},
        {"\x01\x1f\x7f", R"("\u{1}\u{1f}\u{7f}")"},
        {"Grüße", "\"Grüße\""},
        // A C1 control is escaped, a no-break space kept.
        {"next\xC2\x85line\xC2\xA0", "\"next\\u{85}line\xC2\xA0\""},
        {"bad\xFF\xC3", R"("bad\u{fffd}\u{fffd}")"},
        {"\xE2\x82\xAC\xF0\x9F\x98\x80", "\"\xE2\x82\xAC\xF0\x9F\x98\x80\""},
    };
    for (const auto& [text, quoted] : cases) EXPECT_EQ(debug_quoted(text), quoted) << text;
}

TEST(Utf8, DebugQuotedListQuotesEachItem) {
    // The vectors select the std::string overload and the array below the std::string_view one, so
    // both are run.
    EXPECT_EQ(debug_quoted_list(std::vector<std::string>{}), "[]");
    EXPECT_EQ(debug_quoted_list(std::vector<std::string>{"one"}), R"(["one"])");
    const std::string_view names[] = {"Queued", "say \"hi\"", "bad\xFF"};
    EXPECT_EQ(debug_quoted_list(names), R"(["Queued", "say \"hi\"", "bad\u{fffd}"])");
}

TEST(Utf8, TrimsUnicodeWhiteSpace) {
    EXPECT_EQ(trim_unicode_space_end("ok\r\n"), "ok");
    // Three steps back from the end: three bytes for U+3000, two for U+00A0, then the ASCII space.
    EXPECT_EQ(trim_unicode_space_end("ok \xC2\xA0\xE3\x80\x80"), "ok");  // NBSP, ideographic space
    EXPECT_EQ(trim_unicode_space("\xE2\x80\x83 ok \xE2\x80\xA8"), "ok");
    EXPECT_EQ(trim_unicode_space_end("\xC3\xA9"), "\xC3\xA9") << "é is not a space";
    // U+200B lies one past the range U+2000 to U+200A that counts as space.
    EXPECT_EQ(trim_unicode_space_end("a\xE2\x80\x8B"), "a\xE2\x80\x8B")
        << "zero-width space is not White_Space";
    EXPECT_EQ(trim_unicode_space_end("x\xFF "), "x\xFF") << "invalid bytes stop the trim";
    EXPECT_EQ(trim_unicode_space("   "), "");
}

TEST(PercentDecoded, EscapesOfTwoHexDigitsOnlyAnyOtherPercentKept) {
    // A "%" that starts no escape is copied alone and reading goes on at the next character, so in
    // "%%41" the second "%" still begins one.
    const std::pair<std::string_view, std::string_view> cases[] = {{"a%20b", "a b"},
                                                                   {"%E2%82%ac", "\xE2\x82\xAC"},
                                                                   {"100%", "100%"},
                                                                   {"%4", "%4"},
                                                                   {"%zz%41", "%zzA"},
                                                                   {"%%41", "%A"},
                                                                   {"%00", std::string_view("\0", 1)},
                                                                   {"", ""}};
    for (const auto& [in, want] : cases) EXPECT_EQ(percent_decoded(in), want) << in;
}

TEST(PercentDecoded, StrictlyEveryPercentIsAWholeEscapeAndNoneANul) {
    // "%00" is refused here, while the lenient decoder above gives a NUL byte for it.
    const std::pair<std::string_view, std::optional<std::string>> cases[] = {
        {"a%20b%2Fc", "a b/c"}, {"%E2%82%ac", "\xE2\x82\xAC"},
        {"plain", "plain"},     {"", ""},
        {"100%", std::nullopt}, {"%4", std::nullopt},
        {"%zz", std::nullopt},  {"a%00b", std::nullopt}};
    for (const auto& [in, want] : cases) EXPECT_EQ(strictly_percent_decoded(in), want) << in;
}

TEST(PlainUnsigned, Table) {
    // "+" is empty once its sign is gone, and "++1" still has one that std::from_chars does not
    // take. "1.5" and "0x10" do begin with a number, but are refused because reading stops before
    // their end.
    const std::pair<std::string_view, std::optional<std::uint64_t>> cases[] = {
        {"0", 0},
        {"+42", 42},
        {"007", 7},
        {"18446744073709551615", 18446744073709551615ull},
        {"18446744073709551616", std::nullopt},  // one past the most
        {"", std::nullopt},
        {"+", std::nullopt},
        {"++1", std::nullopt},
        {"-1", std::nullopt},
        {" 1", std::nullopt},  // the caller trims
        {"1 ", std::nullopt},
        {"1.5", std::nullopt},
        {"0x10", std::nullopt},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(plain_unsigned(text), value) << text;
}
