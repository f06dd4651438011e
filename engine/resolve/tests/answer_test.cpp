#include "engine/resolve/answer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>

#include "engine/failure/download_failure.hpp"
#include "engine/failure/failure_texts.hpp"
#include "engine/net/http/request.hpp"
#include "engine/sites/site_addresses.hpp"
#include "platform/text/text.hpp"

namespace kzo::engine {
namespace {

using namespace std::chrono_literals;
using net::HeaderPairs;

net::Url url(std::string_view text) {
    auto parsed = net::Url::parse(text);
    EXPECT_TRUE(parsed) << text;
    return parsed.value_or(net::Url());
}

std::string describe(const std::optional<engine::DownloadFailure>& error) {
    return error ? engine::failure_log_text(*error) : "the file";
}

struct AnswerCase {
    const char* name;
    std::uint16_t status;
    HeaderPairs headers;
    const char* address;
    bool strict;
    std::optional<engine::DownloadFailure> expected;
};

const engine::DownloadFailure kPage{engine::fail::GotWebPage{}};

engine::DownloadFailure status_failure(std::uint16_t code) {
    return engine::DownloadFailure(net::fail::Status{code});
}

void expect_sorted(const std::vector<AnswerCase>& cases) {
    for (const auto& c : cases) {
        EXPECT_EQ(describe(classify_answer(c.status, c.headers, url(c.address), c.strict, {})),
                  describe(c.expected))
            << c.name;
        EXPECT_EQ(classify_answer(c.status, c.headers, url(c.address), c.strict, {}), c.expected) << c.name;
    }
}

// A 200 or 206: the file, or a web page in its place.
TEST(ClassifyAnswer, APageIsNotTheFileWhereTheFileIsExpected) {
    expect_sorted({
        {"html, strict", 200, {{"Content-Type", "text/html"}}, "http://a.test/f.zip", true, kPage},
        {"html with charset in a 206",
         206,
         {{"Content-Type", "text/html; charset=utf-8"}},
         "http://a.test/f",
         true,
         kPage},
        {"html in upper case", 200, {{"content-type", "TEXT/HTML"}}, "http://a.test/f", true, kPage},
        {"xhtml", 200, {{"Content-Type", "application/xhtml+xml"}}, "http://a.test/f", true, kPage},
        {"html sent as an attachment",
         200,
         {{"Content-Type", "text/html; charset=utf-8"}, {"Content-Disposition", "attachment"}},
         "http://a.test/f",
         true,
         std::nullopt},
        {"html, not strict, plain address",
         200,
         {{"Content-Type", "text/html"}},
         "http://a.test/files/f.zip",
         false,
         std::nullopt},
        {"html from a download script at the top",
         200,
         {{"Content-Type", "text/html"}},
         "http://a.test/download.php?id=3",
         false,
         kPage},
        {"html from a script deeper down",
         200,
         {{"Content-Type", "text/html"}},
         "http://a.test/get/download.php?id=3",
         false,
         std::nullopt},
        {"a type with a byte beyond ASCII is not html",
         200,
         {{"Content-Type", "text/html\xc3\xa9"}},
         "http://a.test/f",
         true,
         std::nullopt},
        {"binary, strict",
         200,
         {{"Content-Type", "application/octet-stream"}},
         "http://a.test/f",
         true,
         std::nullopt},
        {"no type at all", 200, {}, "http://a.test/download.php", true, std::nullopt},
    });
}

// Refusals that say why: a busy server, a bot wall, a plain refusal.
TEST(ClassifyAnswer, ThrottlingAndBotWallsAreToldApart) {
    expect_sorted({
        {"429 with seconds",
         429,
         {{"Retry-After", "120"}},
         "http://a.test/f",
         false,
         engine::DownloadFailure(net::fail::Throttled{429, 120s})},
        {"503 without Retry-After",
         503,
         {},
         "http://a.test/f",
         false,
         engine::DownloadFailure(net::fail::Throttled{503, std::nullopt})},
        {"503 with an unreadable Retry-After",
         503,
         {{"Retry-After", "soon"}},
         "http://a.test/f",
         false,
         engine::DownloadFailure(net::fail::Throttled{503, std::nullopt})},
        {"403 cf-mitigated",
         403,
         {{"cf-mitigated", "challenge"}},
         "http://a.test/f",
         false,
         engine::DownloadFailure(engine::fail::BotCheck{})},
        {"403 cf-mitigated in another case",
         403,
         {{"CF-Mitigated", "Challenge"}},
         "http://a.test/f",
         false,
         engine::DownloadFailure(engine::fail::BotCheck{})},
        {"403 AkamaiGHost with a page",
         403,
         {{"Server", "AkamaiGHost"}, {"Content-Type", "text/html"}},
         "http://a.test/f",
         false,
         engine::DownloadFailure(engine::fail::BotCheck{})},
        {"403 AkamaiGHost without a page",
         403,
         {{"Server", "AkamaiGHost"}, {"Content-Type", "text/plain"}},
         "http://a.test/f",
         false,
         status_failure(403)},
        {"403 plain", 403, {{"Content-Type", "text/html"}}, "http://a.test/f", false, status_failure(403)},
    });
}

// Every other answer fails with its status.
TEST(ClassifyAnswer, AnyOtherStatusIsAStatusFailure) {
    expect_sorted({
        {"404 with cf-mitigated is no bot check",
         404,
         {{"cf-mitigated", "challenge"}},
         "http://a.test/f",
         false,
         status_failure(404)},
        {"204", 204, {}, "http://a.test/f", false, status_failure(204)},
        {"304", 304, {}, "http://a.test/f", false, status_failure(304)},
        {"an unfollowed 302", 302, {{"Location", "/a b"}}, "http://a.test/f", false, status_failure(302)},
        {"500", 500, {}, "http://a.test/f", false, status_failure(500)},
    });
}

TEST(ClassifyAnswer, AThrottlingAnswerWithAnHttpDateWaitsUntilThen) {
    const std::time_t in_an_hour =
        std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()) + 3600;
    std::tm tm{};
    gmtime_r(&in_an_hour, &tm);
    char date[64];
    ASSERT_GT(std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S GMT", &tm), 0U);
    for (const std::uint16_t status : {std::uint16_t{429}, std::uint16_t{503}}) {
        const auto error =
            classify_answer(status, {{"Retry-After", date}}, url("http://a.test/f"), false, {});
        ASSERT_TRUE(error);
        const auto* throttled = error->get<net::fail::Throttled>();
        ASSERT_NE(throttled, nullptr) << engine::failure_log_text(*error);
        EXPECT_EQ(throttled->code, status);
        ASSERT_TRUE(throttled->retry_after) << date;
        // The seconds between taking the date and sorting the answer are the only slack.
        EXPECT_LE(*throttled->retry_after, 3600s);
        EXPECT_GE(*throttled->retry_after, 3500s);
    }
}

TEST(ExpectsPageFirst, TheConfiguredFileHostsAndDownloadScripts) {
    sites::SiteAddresses addresses;
    addresses.drive = "http://drive.test/";
    addresses.docs = "http://docs.test/";
    addresses.drive_download = "http://usercontent.test/";
    addresses.mediafire = "http://mediafire.test/";
    addresses.gofile = "http://gofile.test/";
    addresses.archive = "http://archive.test/";
    addresses.rapidgator = {"http://rapidgator.test/"};
    addresses.lulustream = {"http://lulu.test/"};
    const auto handlers = sites::make_site_handlers(addresses);
    struct Case {
        const char* address;
        bool with_handlers;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"http://drive.test/file/d/abc/view", true, true},
        {"http://drive.test/drive/folders/abc", true, true},
        {"http://usercontent.test/download?id=abc&export=download", true, true},
        {"http://www.mediafire.test/file/abc/f.zip/file", true, true},
        {"http://gofile.test/d/abc", true, true},
        {"http://archive.test/details/item", true, true},
        {"http://rapidgator.test/file/abc/f.zip.html", true, true},
        {"http://lulu.test/e/abc", true, true},
        // The built-in hosts count only where they are configured.
        {"https://drive.google.com/file/d/abc/view", true, false},
        {"http://drive.test/file/d/abc/view", false, false},
        {"http://other.test/files/report.pdf", true, false},
        {"http://other.test/download.php?id=7", false, true},
        {"http://other.test/get/download.php?id=7", false, false},
    };
    for (const auto& c : cases) {
        const auto list = c.with_handlers ? SiteHandlers(handlers) : SiteHandlers();
        EXPECT_EQ(expects_page_first(url(c.address), list), c.expected)
            << c.address << " " << c.with_handlers;
    }
    // A page from a known host is the page, not the file, even outside the strict mode.
    const HeaderPairs html = {{"Content-Type", "text/html; charset=utf-8"}};
    EXPECT_EQ(classify_answer(200, html, url("http://gofile.test/d/abc"), false, handlers),
              engine::DownloadFailure(engine::fail::GotWebPage{}));
    EXPECT_EQ(classify_answer(200, html, url("http://gofile.test/d/abc"), false, {}), std::nullopt);
}

TEST(IsBotCheck, OnlyA403WithTheMarkers) {
    struct Case {
        std::uint16_t status;
        HeaderPairs headers;
        bool expected;
    };
    const std::vector<Case> cases = {
        {403, {{"cf-mitigated", "challenge"}}, true},
        {403, {{"cf-mitigated", "challenged"}}, false},
        {403, {{"cf-mitigated", "challenge\xff"}}, false},
        {200, {{"cf-mitigated", "challenge"}}, false},
        {503, {{"cf-mitigated", "challenge"}}, false},
        {403, {{"Server", " akamaighost "}, {"Content-Type", "text/html; charset=iso-8859-1"}}, true},
        {403, {{"Server", "AkamaiGHost/1.0"}, {"Content-Type", "text/html"}}, false},
        {403, {{"Server", "AkamaiGHost"}}, false},
        {403, {}, false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(is_bot_check(cases[i].status, cases[i].headers), cases[i].expected) << "case " << i;
    }
}

std::chrono::system_clock::time_point utc(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    return std::chrono::system_clock::from_time_t(timegm(&tm));
}

TEST(RetryAfter, SecondsAndHttpDates) {
    const auto now = utc(1994, 11, 6, 8, 48, 7);  // 90 s before 08:49:37
    struct Case {
        std::optional<std::string> value;
        std::optional<std::chrono::seconds> expected;
    };
    const std::vector<Case> cases = {
        {"120", 120s},
        {" 7 ", 7s},
        {"0", 0s},
        {"-1", std::nullopt},
        {"1.5", std::nullopt},
        {"", std::nullopt},
        {"later", std::nullopt},
        {std::nullopt, std::nullopt},
        {"Sun, 06 Nov 1994 08:49:37 GMT", 90s},
        {"Sunday, 06-Nov-94 08:49:37 GMT", 90s},
        {"Sun Nov  6 08:49:37 1994", 90s},
        {"Sun, 06 Nov 1994 08:00:00 GMT", 0s},  // already past: at once
        {"Sun, 06 Nov 1994 08:49:37 CET", std::nullopt},
        {"Sun, 06 Nov 1994 08:49:37 GMT extra", std::nullopt},
        {"Sun, 06 Nov 1994", std::nullopt},
    };
    for (const auto& c : cases) {
        HeaderPairs headers = {{"Content-Type", "text/plain"}};
        if (c.value) headers.emplace_back("retry-after", *c.value);
        EXPECT_EQ(retry_after(headers, now), c.expected) << c.value.value_or("(none)");
    }
}

TEST(CarryHeaders, SignInsAndCookiesStayOnTheSameHostAndPortAndNeverLeaveHttps) {
    const HeaderPairs headers = {{"Cookie", "a=1"},
                                 {"authorization", "Basic eDp5"},
                                 {"Proxy-Authorization", "Basic cDpx"},
                                 {"Range", "bytes=0-"},
                                 {"User-Agent", "kzo"}};
    struct Case {
        const char* from;
        const char* to;
        bool kept;
    };
    const std::vector<Case> cases = {
        {"http://a.test/x", "http://a.test/y?z", true},
        {"http://a.test/x", "http://A.Test:80/y", true},
        {"https://a.test/x", "https://a.test:443/y", true},
        {"http://a.test/x", "http://b.test/x", false},
        {"http://a.test/x", "http://sub.a.test/x", false},
        {"http://a.test/x", "http://a.test:8080/x", false},
        {"https://a.test/x", "http://a.test:443/x", false},
        {"https://a.test/x", "http://a.test/x", false},
        {"http://a.test/x", "https://a.test/x", false},  // another port
        {"http://a.test:8443/x", "https://a.test:8443/x", true},
        // Hosts of one file host count as one place, but only within that file host.
        {"https://drive.google.com/uc?id=1", "https://drive.usercontent.google.com/download?id=1", true},
        {"https://rapidgator.net/file/1", "https://rg.to/file/1", true},
        {"https://drive.google.com/uc?id=1", "https://archive.org/download/1", false},
        {"https://rapidgator.net/file/1", "http://rg.to/file/1", false},
    };
    for (const auto& c : cases) {
        const HeaderPairs carried = carry_headers_to(headers, url(c.from), url(c.to));
        const std::string step = std::string(c.from) + " -> " + c.to;
        EXPECT_EQ(net::header_value(carried, "Cookie").has_value(), c.kept) << step;
        EXPECT_EQ(net::header_value(carried, "Authorization").has_value(), c.kept) << step;
        EXPECT_EQ(net::header_value(carried, "Proxy-Authorization").has_value(), c.kept) << step;
        EXPECT_EQ(net::header_value(carried, "Range"), "bytes=0-") << step;
        EXPECT_EQ(net::header_value(carried, "User-Agent"), "kzo") << step;
        EXPECT_EQ(carried.size(), c.kept ? headers.size() : 2U) << step;
    }
}

TEST(AddCookieHeader, TakesThePairBeforeTheFirstSemicolon) {
    struct Case {
        std::optional<std::string> before;
        std::vector<std::string> lines;
        std::optional<std::string> after;
    };
    const std::vector<Case> cases = {
        {std::nullopt, {"a=1; Path=/; HttpOnly", "b=2"}, "a=1; b=2"},
        {"x=0", {"a=1;Secure"}, "x=0; a=1"},
        {"x=0", {}, "x=0"},
        {std::nullopt, {}, std::nullopt},
        {std::nullopt, {"; Path=/", ""}, std::nullopt},
        {std::nullopt, {"token=a=b=c; Max-Age=60"}, "token=a=b=c"},
    };
    for (const auto& c : cases) {
        HeaderPairs headers = {{"Accept", "*/*"}};
        if (c.before) headers.emplace_back("cookie", *c.before);
        add_cookie_header(headers, c.lines);
        EXPECT_EQ(net::header_value(headers, "Cookie"), c.after) << c.before.value_or("(none)");
        const auto cookies = std::count_if(headers.begin(), headers.end(), [](const auto& h) {
            return platform::equal_ignoring_ascii_case(h.first, "Cookie");
        });
        EXPECT_EQ(cookies, c.after ? 1 : 0);
        EXPECT_EQ(net::header_value(headers, "Accept"), "*/*");
    }
}

}  // namespace
}  // namespace kzo::engine
