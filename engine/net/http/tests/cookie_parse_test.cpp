/*
 * Checks the two parsers cookies depend on: one reads an Expires date, the other splits a
 * Set-Cookie line into name, value and attributes. Neither needs a clock or a jar, so results
 * follow from the text alone. An unreadable date or pair gives an empty optional, while a bad
 * attribute is skipped and the cookie survives.
 */
#include "engine/net/http/cookie_parse.hpp"

#include <gtest/gtest.h>

namespace kzo::net {
namespace {

using namespace std::chrono;

// Adds the parts up in UTC without checking them: an hour of 24 would quietly become the next day.
sys_seconds at(int y, unsigned m, unsigned d, int hh, int mm, int ss) {
    return sys_days{year{y} / month{m} / day{d}} + hours{hh} + minutes{mm} + seconds{ss};
}

TEST(CookieDate, ReadsTheFormsServersSendAndRefusesImpossibleDates) {
    struct Case {
        const char* text;
        std::optional<system_clock::time_point> want;
    };
    // Two-digit years land in the century meant: 94 is 1994 and 21 is 2021. The time zone may be
    // absent. Dates outside the supported span are moved to its edges, 1970 and 2200, but a year
    // before 1601 is refused.
    const Case cases[] = {
        {"Sun, 06 Nov 1994 08:49:37 GMT", at(1994, 11, 6, 8, 49, 37)},
        {"Sunday, 06-Nov-94 08:49:37 GMT", at(1994, 11, 6, 8, 49, 37)},
        {"Sun Nov  6 08:49:37 1994", at(1994, 11, 6, 8, 49, 37)},
        {"Wed, 09 jun 2021 10:18:14 gmt", at(2021, 6, 9, 10, 18, 14)},
        {"09-Jun-21 1:2:3", at(2021, 6, 9, 1, 2, 3)},  // one-digit clock parts, year 21 is 2021
        {"Thu, 01 Jan 1970 00:00:00 GMT", system_clock::time_point{}},
        {"Fri, 31 Dec 9999 23:59:59 GMT", sys_days{year{2200} / 1 / 1}},  // "forever" kept inside the clock
        {"Mon, 01 Jan 1601 00:00:00 GMT", system_clock::time_point{}},    // past is past
        {"Sat, 30 Feb 2021 10:00:00 GMT", std::nullopt},
        {"Sun, 32 Nov 1994 08:49:37 GMT", std::nullopt},
        {"Sun, 06 Nov 1994 24:00:00 GMT", std::nullopt},
        {"Sun, 06 Nov 1994 GMT", std::nullopt},           // no time
        {"Sun, 06 1994 08:49:37 GMT", std::nullopt},      // no month
        {"Sun, 06 Nov 1600 08:49:37 GMT", std::nullopt},  // before 1601
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_cookie_date(c.text), c.want) << c.text;
    }
}

TEST(SetCookieLine, NameValueRules) {
    struct Case {
        const char* line;
        bool parses;
        const char* name;
        const char* value;
    };
    // The line splits at its first "=", so "a==b" has the value "=b". Blanks are trimmed at the
    // ends and kept inside. A tab within a value is allowed, while other control characters refuse
    // the whole line.
    const Case cases[] = {
        {"a=b", true, "a", "b"},    {"  a  =  b c  ; Path=/", true, "a", "b c"},
        {"a=", true, "a", ""},      {"a==b", true, "a", "=b"},
        {"novalue", false, "", ""}, {"=b", false, "", ""},
        {" =b", false, "", ""},     {"a=b\x01", false, "", ""},
        {"a\x7f=b", false, "", ""}, {"a=b\tc", true, "a", "b\tc"},
        {"", false, "", ""},
    };
    for (const Case& c : cases) {
        auto parsed = parse_set_cookie(c.line);
        ASSERT_EQ(parsed.has_value(), c.parses) << c.line;
        if (!parsed) continue;
        EXPECT_EQ(parsed->name, c.name) << c.line;
        EXPECT_EQ(parsed->value, c.value) << c.line;
    }
}

TEST(SetCookieLine, AttributesIgnoreCaseLastOneWinsAndBadValuesAreSkipped) {
    auto parsed = parse_set_cookie(
        "id=1; DOMAIN=.Example.COM; path=/a; pAtH=/b; secure; HTTPONLY; samesite=lax; SameSite=Strict; "
        "Max-Age=60; expires=Sun, 06 Nov 1994 08:49:37 GMT; unknown=x");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->domain, "example.com");
    EXPECT_EQ(parsed->path, "/b");
    EXPECT_TRUE(parsed->secure);
    EXPECT_TRUE(parsed->http_only);
    EXPECT_EQ(parsed->same_site, SameSite::Strict);
    // Max-Age and Expires are both reported as read; choosing between them is left to the jar.
    EXPECT_EQ(parsed->max_age, 60);
    EXPECT_EQ(parsed->expires, at(1994, 11, 6, 8, 49, 37));

    auto odd = parse_set_cookie(
        "id=1; Path=relative; Domain=; Max-Age=12x; Max-Age=-5; Expires=never; SameSite=bogus");
    ASSERT_TRUE(odd);
    EXPECT_FALSE(odd->path);      // not starting with "/": the default path applies
    EXPECT_FALSE(odd->domain);    // empty: as if absent
    EXPECT_EQ(odd->max_age, -5);  // the unreadable one skipped, the readable later one kept
    EXPECT_FALSE(odd->expires);
    EXPECT_EQ(odd->same_site, SameSite::Unset);

    auto dots = parse_set_cookie("id=1; Domain=..example.com");
    ASSERT_TRUE(dots);
    EXPECT_EQ(dots->domain, ".example.com");  // only one leading dot is dropped

    auto huge = parse_set_cookie("id=1; Max-Age=99999999999999999999999999");
    ASSERT_TRUE(huge);
    // The number is too large for 64 bits. Wrapped to a negative value it would make the jar drop
    // the cookie as expired.
    EXPECT_GT(*huge->max_age, 0);  // saturates instead of wrapping into the past
}

}  // namespace
}  // namespace kzo::net
