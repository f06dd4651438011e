// The Proxy / Socks page's Test against a loopback trace page (nginx answering with the address it saw):
// through no proxy, tinyproxy with and without its login and dante, the answer names 127.0.0.1; a wrong
// proxy password, a proxy that is not there and a page without the address give their failures; a proxy
// that takes the request and never answers gives up after the 20 seconds, and a page too large says so. Also
// the page's reading and the answer's milliseconds.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "app/core/tests/refused_thread.hpp"
#include "app/core/view/options/connection_test.hpp"
#include "engine/failure/records.hpp"
#include "i18n/active_language.hpp"
#include "testing/dante_server.hpp"
#include "testing/http_test_server.hpp"
#include "testing/nginx_server.hpp"
#include "testing/ports.hpp"
#include "testing/tinyproxy_server.hpp"

namespace kzo::app {
namespace {

using namespace std::chrono_literals;

// The page says a result in the interface language of the moment it shows it; the client's own words stay.
TEST(ConnectionTestText, EachResultIsSaidInTheLanguageShownAtTheTime) {
    // Each kind of result is worded in both languages. Text that came from elsewhere keeps its
    // words: the plain text is the same in both columns, and the system's reason stays English
    // after the German lead-in.
    struct Case {
        ConnectionTestResult result;
        std::string english;
        std::string german;
    };
    const Case cases[] = {
        {{ConnectionTestResult::Answer{250ms, "127.0.0.1"}},
         "Answered in 250 ms. The internet sees 127.0.0.1.",
         "Antwort in 250 ms. Das Internet sieht 127.0.0.1."},
        {{CatalogueText{"No answer within 20 seconds."}},
         "No answer within 20 seconds.",
         "Keine Antwort innerhalb von 20 Sekunden."},
        {{JobFailure(engine::DownloadFailure(engine::fail::FileChanged{}))},
         "the file changed on the server",
         "die Datei hat sich auf dem Server geändert"},
        {{PlainText{"Connection refused"}}, "Connection refused", "Connection refused"},
        {{ConnectionTestResult::NotStarted{no_thread_left()}},
         "The test could not start: Resource temporarily unavailable",
         "Der Test konnte nicht starten: Resource temporarily unavailable"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(connection_test_text(c.result), c.english);
        i18n::apply_language_choice("de");
        EXPECT_EQ(connection_test_text(c.result), c.german);
        // The active language is shared by the whole process, so it is put back before the next
        // case compares its English text.
        i18n::set_active_language(i18n::kEnglishIndex);
        // The expected text serves as the measure: only the result that holds an answer may count
        // as ok.
        EXPECT_EQ(c.result.ok(), c.english.starts_with("Answered")) << c.english;
    }
}

// The key must stand at the start of its line, so "vip=" doesn't count. Spaces and a CR around the
// address are taken off, and the first "ip=" line decides even when others follow.
TEST(TraceAddress, TakesTheFirstIpLineTrimmed) {
    struct Case {
        const char* body;
        std::optional<std::string> ip;
    };
    const Case cases[] = {
        {"fl=1\nh=x\nip=203.0.113.7\nts=1\n", "203.0.113.7"},
        {"ip=  2001:db8::1 \r\n", "2001:db8::1"},
        {"ip=192.0.2.1\nip=192.0.2.2\n", "192.0.2.1"},
        {"h=x\nts=1\n", std::nullopt},
        {"ip=\nip=192.0.2.2\n", std::nullopt},  // an empty address ends the search
        {"vip=192.0.2.1\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(trace_address(c.body), c.ip) << c.body;
}

// 999900 microseconds are 999.9 ms and are cut to 999, not rounded to 1000. Longer times stay in
// milliseconds: 1500 ms is not shown as 1.5 seconds.
TEST(ConnectionAnswer, CountsWholeMilliseconds) {
    EXPECT_EQ(connection_answer_text(1500ms, "127.0.0.1"),
              "Answered in 1500 ms. The internet sees 127.0.0.1.");
    EXPECT_EQ(connection_answer_text(999900us, "127.0.0.1"),
              "Answered in 999 ms. The internet sees 127.0.0.1.");
}

class ConnectionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // When this skips, `nginx` stays empty. test() dereferences it, which is why the fixture's
        // tests begin with IsSkipped.
        KZO_SKIP_WITHOUT_NGINX();
        kzo::testing::NginxOptions options;
        // $remote_addr is the peer nginx sees, so through a proxy it is the proxy's address and
        // not the client's. The doubled backslashes leave \n for nginx to turn into line breaks.
        // The second location gives the same page without its address line.
        options.extra_locations =
            "location = /cdn-cgi/trace { default_type text/plain; return 200 "
            "\"fl=1\\nip=$remote_addr\\nts=1\\n\"; }"
            "location = /blank/cdn-cgi/trace { default_type text/plain; return 200 \"fl=1\\nts=1\\n\"; }";
        auto started = kzo::testing::NginxServer::start(options);
        ASSERT_TRUE(started) << started.error();
        nginx.emplace(std::move(*started));
    }

    // The test with a manual proxy of `kind` at `port` (none: no proxy).
    ConnectionTestResult test(std::optional<std::uint16_t> port,
                              model::ProxyKind kind = model::ProxyKind::Http, std::string user = {},
                              std::string password = {}, std::string_view path = "/cdn-cgi/trace") const {
        // Begins from the default settings, so that the proxy fields set below are the ones that
        // differ between tests.
        model::Settings s = model::default_settings();
        if (port) {
            s.proxy_mode = 3;
            s.proxy_host = "127.0.0.1";
            s.proxy_port = std::to_string(*port);
            s.proxy_kind = kind;
            s.proxy_http = s.proxy_https = true;
            s.proxy_user = std::move(user);
            s.proxy_pass = std::move(password);
        } else {
            s.proxy_mode = 0;
            s.proxy_none_chosen = true;
        }
        // The path goes onto the server's own address, so each test reaches the nginx started for
        // it.
        return run_connection_test(connection_test_options(s, {}, nullptr), nginx->url(path));
    }

    std::optional<kzo::testing::NginxServer> nginx;
};

// Runs the same request directly, through an open proxy, through one with a login and through
// SOCKS5. Everything is on loopback, so the answer reads the same each time.
TEST_F(ConnectionTest, ThroughEachProxyTheInternetSeesLoopback) {
    if (IsSkipped()) return;
    KZO_SKIP_WITHOUT_TINYPROXY();
    KZO_SKIP_WITHOUT_DANTE();
    auto open = kzo::testing::TinyproxyServer::start();
    ASSERT_TRUE(open) << open.error();
    auto guarded = kzo::testing::TinyproxyServer::start({.user = "rosa", .password = "pw-Tq4"});
    ASSERT_TRUE(guarded) << guarded.error();
    auto socks = kzo::testing::DanteServer::start();
    ASSERT_TRUE(socks) << socks.error();
    const ConnectionTestResult results[] = {
        test(std::nullopt),
        test(open->port()),
        test(guarded->port(), model::ProxyKind::Http, "rosa", "pw-Tq4"),
        test(socks->port(), model::ProxyKind::Socks5),
    };
    for (const ConnectionTestResult& r : results) {
        EXPECT_TRUE(r.ok()) << connection_test_text(r);
        EXPECT_TRUE(connection_test_text(r).starts_with("Answered in ")) << connection_test_text(r);
        EXPECT_TRUE(connection_test_text(r).ends_with(" ms. The internet sees 127.0.0.1."))
            << connection_test_text(r);
    }
    EXPECT_NE(open->log().find("/cdn-cgi/trace"), std::string::npos) << open->log();
    EXPECT_NE(guarded->log().find("/cdn-cgi/trace"), std::string::npos) << guarded->log();
    EXPECT_NE(socks->log().find("tcp/connect"), std::string::npos) << socks->log();
}

// The HTTP proxy's refusal is known by its status text. For SOCKS5 no wording is fixed: the text
// must only be there and not claim an answer.
TEST_F(ConnectionTest, AWrongProxyPasswordGivesTheProxysRefusal) {
    if (IsSkipped()) return;
    KZO_SKIP_WITHOUT_TINYPROXY();
    KZO_SKIP_WITHOUT_DANTE();
    auto guarded = kzo::testing::TinyproxyServer::start({.user = "rosa", .password = "pw-Tq4"});
    ASSERT_TRUE(guarded) << guarded.error();
    auto socks = kzo::testing::DanteServer::start({.username_login = true});
    ASSERT_TRUE(socks) << socks.error();
    const ConnectionTestResult http = test(guarded->port(), model::ProxyKind::Http, "rosa", "wrong");
    EXPECT_FALSE(http.ok());
    EXPECT_NE(connection_test_text(http).find("401 Unauthorized"), std::string::npos)
        << connection_test_text(http);
    const ConnectionTestResult socks5 = test(socks->port(), model::ProxyKind::Socks5, "nobody-here", "wrong");
    EXPECT_FALSE(socks5.ok());
    EXPECT_FALSE(connection_test_text(socks5).empty());
    EXPECT_EQ(connection_test_text(socks5).find("Answered in"), std::string::npos)
        << connection_test_text(socks5);
}

TEST_F(ConnectionTest, AProxyThatIsNotThereGivesTheInnermostCause) {
    if (IsSkipped()) return;
    // A free port has no listener, so the connection itself fails before any proxy exchange.
    const std::uint16_t nothing = kzo::testing::free_loopback_port();
    const ConnectionTestResult r = test(nothing);
    EXPECT_FALSE(r.ok());
    // The first letter is left out so that both "Connection" and "connect" match. The next check
    // makes sure the general outer message is not what is shown.
    EXPECT_NE(connection_test_text(r).find("onnect"), std::string::npos) << connection_test_text(r);
    EXPECT_EQ(connection_test_text(r).find("cannot connect to the server"), std::string::npos)
        << "not the outer text: " << connection_test_text(r);
}

TEST_F(ConnectionTest, APageWithoutTheAddressSaysSo) {
    if (IsSkipped()) return;
    // No port means no proxy, so the kind and the empty login are there only to reach the path
    // argument.
    const ConnectionTestResult r = test(std::nullopt, model::ProxyKind::Http, {}, {}, "/blank/cdn-cgi/trace");
    // Compares the whole result and not its text, so the message must also be of the kind that is
    // translated when shown.
    EXPECT_EQ(r, (ConnectionTestResult{CatalogueText{"The test page didn't say the address it saw."}}));
}

// A page far larger than a trace page: the client's own reason alone, in the language shown at the time.
TEST(ConnectionTestLimit, APageTooLargeSaysSoInTheLanguageShown) {
    auto server = kzo::testing::HttpTestServer::start();
    ASSERT_TRUE(server) << server.error();
    kzo::testing::TestReply reply;
    // The address comes first and is valid, so a reader that stopped there would succeed. The
    // 102400 bytes after it are what makes the test fail with the size message.
    reply.body = "ip=127.0.0.1\n" + std::string(100 * 1024, 'x');
    (*server)->route("/cdn-cgi/trace", reply);
    model::Settings s = model::default_settings();
    s.proxy_mode = 0;
    s.proxy_none_chosen = true;
    const ConnectionTestResult r =
        run_connection_test(connection_test_options(s, {}, nullptr), (*server)->url("/cdn-cgi/trace"));
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(connection_test_text(r), "the answer is larger than expected");
    // The same result is worded a second time without a new request, which shows that it holds the
    // reason and not a finished sentence.
    i18n::apply_language_choice("de");
    EXPECT_EQ(connection_test_text(r), "die Antwort ist größer als erwartet");
    i18n::set_active_language(i18n::kEnglishIndex);
}

// A loopback proxy that takes the request and holds it: the test waits out its whole 20 seconds (there is no
// shorter limit to give) and says so.
TEST(ConnectionTestLimit, AProxyThatNeverAnswersGivesNoAnswerAfterTwentySeconds) {
    auto proxy = kzo::testing::HttpTestServer::start();
    ASSERT_TRUE(proxy) << proxy.error();
    // The page's port has no listener, so a request that went around the proxy would fail to
    // connect at once instead of running into the time limit.
    const std::string page =
        "http://127.0.0.1:" + std::to_string(kzo::testing::free_loopback_port()) + "/cdn-cgi/trace";
    (*proxy)->hold(page);  // a proxy is asked for the whole address
    model::Settings s = model::default_settings();
    s.proxy_mode = 3;
    s.proxy_host = "127.0.0.1";
    s.proxy_port = std::to_string((*proxy)->port());
    s.proxy_kind = model::ProxyKind::Http;
    s.proxy_http = s.proxy_https = true;
    // Blocks for the full limit, so this test takes about 20 seconds.
    const ConnectionTestResult r = run_connection_test(connection_test_options(s, {}, nullptr), page);
    EXPECT_EQ(r, (ConnectionTestResult{CatalogueText{"No answer within 20 seconds."}}));
    // One hit shows that the proxy was reached and the wait was for its answer, and that the
    // request was not sent again.
    EXPECT_EQ((*proxy)->hits(page), 1u) << "the proxy had the request";
}

}  // namespace
}  // namespace kzo::app
