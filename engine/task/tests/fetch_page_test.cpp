// Fetching pages to read: the charset from the header or the page, malformed bytes, the size limit, and
// which answers fail.

#include "engine/resolve/fetch_page.hpp"

#include <gtest/gtest.h>

#include "engine/failure/download_failure.hpp"
#include "engine/task/tests/download_support.hpp"
#include "platform/runtime/runtime.hpp"
#include "testing/http_test_server.hpp"

namespace kzo::engine {
namespace {

// Checks decode_page and charset_of directly, with no server. A charset passed in stands for the
// one the header named. Without one, the page's own meta tag is searched, and UTF-8 is the last
// resort.
TEST(FetchPage, DecodesTheCharsetTheHeaderOrThePageNames) {
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<std::string_view> charset;
        std::string text;
    };
    // The bytes show which table was used: 0x93 and 0x94 are curly quotes in windows-1252, so they
    // come out as E2 80 9C and E2 80 9D. The meta tag stays in the text as it was. 0xFF can't
    // occur in UTF-8 and becomes U+FFFD (EF BF BD), while its neighbours are kept.
    const std::vector<Case> cases = {
        {"Latin-1 from the header", "caf\xe9", "ISO-8859-1", "caf\xc3\xa9"},
        {"windows-1252 from a meta charset", "<meta charset=\"windows-1252\">\x93q\x94", std::nullopt,
         "<meta charset=\"windows-1252\">\xe2\x80\x9cq\xe2\x80\x9d"},
        {"from a meta content type",
         "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\">\xe9", std::nullopt,
         "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\">\xc3\xa9"},
        {"UTF-8 by default, malformed bytes replaced", "ok\xff!", std::nullopt, "ok\xef\xbf\xbd!"},
        {"an unknown charset reads as UTF-8", "\xc3\xa9", "x-no-such-charset", "\xc3\xa9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decode_page(c.bytes, c.charset), c.text);
    }
    EXPECT_EQ(charset_of("text/html; charset=\"UTF-8\""), "UTF-8");
    // The parameter name matches in any case, other parameters before it are skipped, and spaces
    // around the value are dropped.
    EXPECT_EQ(charset_of("text/html;q=1; Charset = koi8-r "), "koi8-r");
    EXPECT_FALSE(charset_of("text/html"));
    // An empty value counts as no charset, so the caller can still look in the page.
    EXPECT_FALSE(charset_of("text/html; charset="));
}

TEST(FetchPage, FetchesThroughRedirectsWithinTheLimit) {
    auto server = testing::HttpTestServer::start();
    ASSERT_TRUE(server) << server.error();
    testing::TestReply latin = testing::html_page("<p>gr\xfc\xdf</p>");
    // Only the header names the charset here. If fetch_page lost it, FC and DF would be read as
    // malformed UTF-8.
    latin.headers = {{"Content-Type", "text/html; charset=ISO-8859-1"}};
    (*server)->route("/index.php", latin);
    (*server)->route_redirect_chain("/moved", 2, latin);
    (*server)->route("/long", testing::html_page(std::string(5000, 'x')));
    platform::Runtime runtime{"fetch-test", 1};
    // The outer result belongs to the runtime and the inner one to the fetch. Cancelled only fills
    // in when the runtime gave no result, which is already recorded as a test failure.
    auto fetch = [&](std::string_view path, std::size_t limit) {
        auto fetching = fetch_page(EngineRequest{test::quick_options(), {}},
                                   *net::Url::parse((*server)->url(path)), limit);
        auto done = runtime.run_on_this_thread(std::move(fetching));
        EXPECT_TRUE(done.has_value());
        return done ? std::move(*done) : std::unexpected(engine::DownloadFailure(net::fail::Cancelled{}));
    };
    // A script at the top of a site that answers with a page is what is wanted here.
    auto page = fetch("/index.php", 1 << 20);
    ASSERT_TRUE(page) << page.error();
    EXPECT_EQ(page->text, "<p>gr\xc3\xbc\xc3\x9f</p>");
    auto moved = fetch("/moved", 1 << 20);
    ASSERT_TRUE(moved) << moved.error();
    // Two redirects from /moved end at /moved/2, the address that relative links on the page must
    // be resolved against.
    EXPECT_EQ(moved->final_url, (*server)->url("/moved/2"));
    // A page over the limit is no failure: of 5000 bytes the first 1000 are returned.
    auto cut = fetch("/long", 1000);
    ASSERT_TRUE(cut) << cut.error();
    EXPECT_EQ(cut->text, std::string(1000, 'x'));
    auto missing = fetch("/missing", 1000);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), engine::DownloadFailure(net::fail::Status{404}));
}

}  // namespace
}  // namespace kzo::engine
