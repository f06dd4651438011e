// The browser-imitating client: its header order and values, its TLS settings as a real TLS server sees
// them (nginx in front of our test server, handing on what the handshake told it), connection groups, and
// the mapping of its failures.

#include <gtest/gtest.h>

#include <sstream>

#include "engine/net/addresses/local_address.hpp"
#include "engine/net/http/browser_client.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/text/text.hpp"
#include "testing/dns_test_server.hpp"
#include "testing/http_test_server.hpp"
#include "testing/nginx_server.hpp"
#include "testing/ports.hpp"

namespace kzo::net {
namespace {

constexpr const char* kChromeAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/126.0.0.0 "
    "Safari/537.36";
constexpr const char* kEdgeAgent =
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/126.0.0.0 "
    "Safari/537.36 Edg/126.0.2592.87";
constexpr const char* kFirefoxAgent =
    "Mozilla/5.0 (X11; Linux x86_64; rv:128.0) Gecko/20100101 Firefox/128.0";

std::vector<std::string> names_of(const HeaderPairs& headers) {
    std::vector<std::string> names;
    for (const auto& [name, value] : headers) names.push_back(name);
    return names;
}

std::string value_of(const HeaderPairs& headers, std::string_view name) {
    for (const auto& [n, v] : headers) {
        if (platform::equal_ignoring_ascii_case(n, name)) return v;
    }
    return "<none>";
}

TEST(BrowserHeaders, ChromeOrderWithTheCallersHeadersInTheirPlaces) {
    const BrowserProfile profile = browser_profile(BrowserKind::Chrome, kChromeAgent);
    const auto address = Url::parse("https://files.example/get/a.zip");
    ASSERT_TRUE(address);
    const HeaderPairs caller = {{"Range", "bytes=10-"},
                                {"cookie", "sid=1"},
                                {"User-Agent", "something else"},
                                {"Referer", "https://files.example/page"},
                                {"X-Token", "t"}};
    const HeaderPairs headers = browser_request_headers(profile, *address, caller, false);
    const std::vector<std::string> expected = {
        "Connection",     "sec-ch-ua", "sec-ch-ua-mobile", "sec-ch-ua-platform", "Upgrade-Insecure-Requests",
        "User-Agent",     "Accept",    "Sec-Fetch-Site",   "Sec-Fetch-Mode",     "Sec-Fetch-User",
        "Sec-Fetch-Dest", "Referer",   "Accept-Encoding",  "Accept-Language",    "Cookie",
        "Priority",       "Range",     "X-Token"};
    EXPECT_EQ(names_of(headers), expected);
    EXPECT_EQ(value_of(headers, "User-Agent"), kChromeAgent);  // the profile's agent wins
    EXPECT_EQ(value_of(headers, "Cookie"), "sid=1");
    EXPECT_EQ(value_of(headers, "sec-ch-ua"),
              R"("Not/A)Brand";v="8", "Chromium";v="126", "Google Chrome";v="126")");
    EXPECT_EQ(value_of(headers, "sec-ch-ua-platform"), "\"Windows\"");
    EXPECT_EQ(value_of(headers, "Sec-Fetch-Site"), "same-origin");
    EXPECT_EQ(value_of(headers, "Accept-Encoding"), "gzip, deflate, br, zstd");
}

TEST(BrowserHeaders, FirefoxOrderSlotsLeftOutAndIdentity) {
    const BrowserProfile profile = browser_profile(BrowserKind::Firefox, kFirefoxAgent);
    const auto address = Url::parse("https://files.example/a.zip");
    ASSERT_TRUE(address);
    const HeaderPairs headers =
        browser_request_headers(profile, *address, {{"Referer", "https://elsewhere.example/"}}, true);
    const std::vector<std::string> expected = {"User-Agent",
                                               "Accept",
                                               "Accept-Language",
                                               "Accept-Encoding",
                                               "Referer",
                                               "Connection",
                                               "Upgrade-Insecure-Requests",
                                               "Sec-Fetch-Dest",
                                               "Sec-Fetch-Mode",
                                               "Sec-Fetch-Site",
                                               "Sec-Fetch-User",
                                               "Priority"};
    EXPECT_EQ(names_of(headers), expected);  // no Cookie without one, no client hints
    EXPECT_EQ(value_of(headers, "Accept-Encoding"), "identity");
    EXPECT_EQ(value_of(headers, "Sec-Fetch-Site"), "cross-site");
    // Without a Referer the navigation comes from nowhere.
    EXPECT_EQ(value_of(browser_request_headers(profile, *address, {}, false), "Sec-Fetch-Site"), "none");
}

TEST(BrowserHeaders, TheAgentChoosesTheBrowserAndItsHints) {
    struct Case {
        const char* agent;
        BrowserKind kind;
        const char* brands;
        const char* platform;
    };
    const Case cases[] = {
        {kChromeAgent, BrowserKind::Chrome,
         R"("Not/A)Brand";v="8", "Chromium";v="126", "Google Chrome";v="126")", "\"Windows\""},
        {kEdgeAgent, BrowserKind::Edge,
         R"("Not/A)Brand";v="8", "Chromium";v="126", "Microsoft Edge";v="126")", "\"macOS\""},
        {kFirefoxAgent, BrowserKind::Firefox, "<none>", "<none>"},
    };
    const auto address = Url::parse("https://files.example/");
    ASSERT_TRUE(address);
    for (const Case& c : cases) {
        const BrowserKind kind = browser_kind_of_agent(c.agent);
        EXPECT_EQ(kind, c.kind) << c.agent;
        const HeaderPairs headers =
            browser_request_headers(browser_profile(kind, c.agent), *address, {}, false);
        EXPECT_EQ(value_of(headers, "sec-ch-ua"), c.brands) << c.agent;
        EXPECT_EQ(value_of(headers, "sec-ch-ua-platform"), c.platform) << c.agent;
    }
    EXPECT_EQ(browser_profile(BrowserKind::Firefox, kFirefoxAgent).tls->tls13_ciphers,
              "TLS_AES_128_GCM_SHA256:TLS_CHACHA20_POLY1305_SHA256:TLS_AES_256_GCM_SHA384");
}

TEST(ConnectionSlots, TheLowestFreeGroupIsTakenFirst) {
    auto slots = std::make_shared<ConnectionSlots>();
    auto first = take_connection_slot(slots);
    auto second = take_connection_slot(slots);
    EXPECT_EQ(first.index(), 0u);
    EXPECT_EQ(second.index(), 1u);
    first.release();
    auto again = take_connection_slot(slots);
    EXPECT_EQ(again.index(), 0u);
    {
        ConnectionSlot moved = std::move(second);
        EXPECT_EQ(moved.index(), 1u);
    }  // the moved-to slot frees the group, the moved-from one no longer does
    EXPECT_EQ(take_connection_slot(slots).index(), 1u);
    EXPECT_EQ(slots->marks.size(), 2u);
}

TEST(ClientFailure, ConnectionFailuresBecomeShortCausesOfTheirKind) {
    struct Case {
        HttpError error;
        NetKind kind;
        const char* cause;
    };
    const Case cases[] = {
        {{HttpErrorClass::Connect,
          {"Couldn't connect to server", "Failed to connect", "Connection refused (os error 111)"}},
         NetKind::Connect,
         "Connection refused"},
        {{HttpErrorClass::TimedOut, {"Timeout was reached"}}, NetKind::Timeout, "Timeout was reached"},
        {{HttpErrorClass::Other, {"Failure", "Connection timed out"}},
         NetKind::Timeout,
         "Connection timed out"},
        {{HttpErrorClass::Body, {"Failure when receiving data from the peer", "Connection reset by peer"}},
         NetKind::Lost,
         "Connection reset by peer"},
        {{HttpErrorClass::Decode, {"Unrecognized or bad HTTP Content or Transfer-Encoding"}},
         NetKind::Lost,
         "Unrecognized or bad HTTP Content or Transfer-Encoding"},
        {{HttpErrorClass::Connect, {"SSL connect error", "handshake failure"}},
         NetKind::Tls,
         "handshake failure"},
        // A cause naming the address is left out.
        {{HttpErrorClass::Connect, {"Couldn't connect to server", "no route to https://files.example/"}},
         NetKind::Connect,
         ""},
        {{HttpErrorClass::Connect, {}}, NetKind::Connect, ""},
    };
    for (const Case& c : cases) {
        const TransportError mapped = client_failure_error(http_failure(c.error));
        const auto* net = mapped.get<fail::Net>();
        ASSERT_NE(net, nullptr) << fmt_transport_error(mapped);
        EXPECT_EQ(net->kind, c.kind) << fmt_transport_error(mapped);
        EXPECT_EQ(net->cause, c.cause);
    }
    // The transport's refusal of a local address stays one that no retry mends.
    const TransportError local =
        client_failure_error(http_refusal(HttpErrorClass::Connect, {NetReasonKind::LocalAddress}));
    EXPECT_FALSE(is_retryable(local));
    EXPECT_EQ(fmt_transport_error(local),
              "cannot connect to the server (" + std::string(kLocalAddressRefused) + ")");
    // Refusals that are no connection failure pass unchanged.
    const TransportError cert = fail::Certificate{CertRefusal{CertProblem::Expired, {}}};
    EXPECT_EQ(client_failure_error(cert), cert);
    const TransportError adapter = fail::Adapter{AdapterError::unbound("eth0")};
    EXPECT_EQ(client_failure_error(adapter), adapter);
}

TEST(ClientFailure, TextsOfOtherConnections) {
    const std::string no_roots =
        "this system has no trusted certificates to check the server with (install the ca-certificates "
        "package)";
    EXPECT_EQ(tls_failure_error(NetKind::Tls, no_roots).kind(), TransportKind::NoCertificates);
    EXPECT_EQ(tls_failure_error(NetKind::Tls, "TLS failed: " + no_roots).kind(),
              TransportKind::NoCertificates);
    EXPECT_EQ(tls_failure_error(NetKind::Lost, "Broken pipe (os error 32)"),
              TransportError(fail::Net{NetKind::Lost, "Broken pipe"}));
}

TEST(BrowserClientGroups, EachConnectionGroupHasConnectionsOfItsOwn) {
    auto server = testing::HttpTestServer::start();
    ASSERT_TRUE(server) << server.error();
    testing::TestReply reply;
    reply.body = "x";
    (*server)->route("/x", reply);
    platform::RuntimeOptions options;
    options.threads = 0;
    platform::Runtime rt(options);
    BrowserImitatingClient client(rt.executor(), browser_profile(BrowserKind::Chrome, kChromeAgent), {});
    const auto address = Url::parse((*server)->url("/x"));
    ASSERT_TRUE(address);
    // Group 0 twice one after the other, then groups 0 and 1 side by side.
    auto task = [](BrowserImitatingClient& c, Url url) -> asio::awaitable<bool> {
        for (int i = 0; i < 2; ++i) {
            auto one = co_await c.get(url, {}, 0, false);
            if (!one || !co_await (*one)->read_all(16)) co_return false;
        }
        auto first = co_await c.get(url, {}, 0, false);
        auto second = co_await c.get(url, {}, 1, false);
        co_return first&& second&& co_await (*first)->read_all(16) && co_await (*second)->read_all(16);
    }(client, *address);
    auto outcome = rt.run_on_this_thread(std::move(task));
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(*outcome);
    EXPECT_EQ((*server)->hits("/x"), 4u);
    EXPECT_EQ((*server)->connections("/x"), 2u);  // group 0 kept its connection; group 1 opened another
}

// What the upstream test server saw of one request.
struct Seen {
    std::vector<std::pair<std::string, std::string>> headers;  // as nginx handed them on, in order
    std::string body;
};

class BrowserClientTls : public ::testing::Test {
  protected:
    void SetUp() override {
        KZO_SKIP_WITHOUT_NGINX();
        KZO_SKIP_IF_MISSING("/usr/bin/openssl", "openssl");
        auto cert = testing::DnsTestCertificate::make("files.test");
        ASSERT_TRUE(cert) << cert.error();
        cert_.emplace(std::move(*cert));
        auto upstream = testing::HttpTestServer::start();
        ASSERT_TRUE(upstream) << upstream.error();
        upstream_ = std::move(*upstream);
        testing::TestReply reply;
        reply.body = "file";
        upstream_->route("/file", reply);

        h2_port_ = testing::free_loopback_port();
        h1_port_ = testing::free_loopback_port();
        const std::string location =
            " ssl_protocols TLSv1.2 TLSv1.3; ssl_certificate " + cert_->certificate.string() +
            "; ssl_certificate_key " + cert_->key.string() +
            "; location / { proxy_pass http://127.0.0.1:" + std::to_string(upstream_->port()) +
            "; proxy_http_version 1.1; proxy_set_header X-Tls-Alpn $ssl_alpn_protocol;"
            " proxy_set_header X-Tls-Protocol $ssl_protocol; proxy_set_header X-Tls-Ciphers $ssl_ciphers;"
            " proxy_set_header X-Tls-Curves $ssl_curves; proxy_set_header X-Tls-Name $ssl_server_name; } }\n";
        testing::NginxOptions options;
        options.extra_http = "server { listen 127.0.0.1:" + std::to_string(h2_port_) + " ssl http2;" +
                             location + "server { listen 127.0.0.1:" + std::to_string(h1_port_) + " ssl;" +
                             location;
        auto server = testing::NginxServer::start(options);
        ASSERT_TRUE(server) << server.error();
        nginx_.emplace(std::move(*server));
        ASSERT_TRUE(testing::wait_for_port(h2_port_, std::chrono::seconds(10)));
        ASSERT_TRUE(testing::wait_for_port(h1_port_, std::chrono::seconds(10)));
    }

    // Sends one request through a client for `agent` and returns what the upstream saw.
    Seen send(std::string_view agent, std::uint16_t port, const HeaderPairs& caller,
              HttpVersion* version = nullptr) {
        platform::RuntimeOptions options;
        options.threads = 0;
        platform::Runtime rt(options);
        BrowserClientSettings settings;
        settings.connection.ca_file = cert_->ca.string();
        settings.connection.fixed_addresses = {{"files.test", {asio::ip::make_address("127.0.0.1")}}};
        BrowserImitatingClient client(
            rt.executor(), browser_profile(browser_kind_of_agent(agent), std::string(agent)), settings);
        const auto address = Url::parse("https://files.test:" + std::to_string(port) + "/file");
        EXPECT_TRUE(address);
        auto task = [](BrowserImitatingClient& c, Url url,
                       HeaderPairs headers) -> asio::awaitable<std::pair<std::string, HttpVersion>> {
            auto opened = co_await c.get(url, std::move(headers), 0, false);
            if (!opened)
                co_return std::pair{"failed: " + fmt_transport_error(opened.error()), HttpVersion::Http1};
            auto body = co_await (*opened)->read_all(1 << 20);
            co_return std::pair{body ? *body : "failed body", (*opened)->answer().version};
        }(client, *address, caller);
        auto outcome = rt.run_on_this_thread(std::move(task));
        EXPECT_TRUE(outcome);
        Seen seen;
        if (!outcome) return seen;
        seen.body = outcome->first;
        if (version) *version = outcome->second;
        const auto heads = upstream_->request_heads();
        if (heads.empty()) return seen;
        std::istringstream lines(heads.back());
        std::string line;
        std::getline(lines, line);  // the request line
        while (std::getline(lines, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            const auto colon = line.find(':');
            if (line.empty() || colon == std::string::npos) continue;
            seen.headers.emplace_back(line.substr(0, colon),
                                      std::string(platform::trim_ascii_whitespace(line.substr(colon + 1))));
        }
        return seen;
    }

    // The client's headers as they arrived, without those nginx adds.
    static std::vector<std::string> client_names(const Seen& seen) {
        std::vector<std::string> names;
        for (const auto& [name, value] : seen.headers) {
            const std::string lower = platform::to_ascii_lower(name);
            if (lower == "host" || lower == "connection" || lower.starts_with("x-tls-")) continue;
            names.push_back(lower);
        }
        return names;
    }

    std::optional<testing::DnsTestCertificate> cert_;
    std::unique_ptr<testing::HttpTestServer> upstream_;
    std::optional<testing::NginxServer> nginx_;
    std::uint16_t h2_port_ = 0;
    std::uint16_t h1_port_ = 0;
};

TEST_F(BrowserClientTls, ChromeOverHttp2SendsItsTlsSettingsAndHeadersInOrder) {
    HttpVersion version = HttpVersion::Http1;
    const Seen seen = send(kChromeAgent, h2_port_,
                           {{"Referer", "https://files.test/page"}, {"Range", "bytes=0-"}}, &version);
    ASSERT_EQ(seen.body, "file");
    EXPECT_EQ(version, HttpVersion::Http2);
    EXPECT_EQ(value_of(seen.headers, "X-Tls-Alpn"), "h2");
    EXPECT_EQ(value_of(seen.headers, "X-Tls-Protocol"), "TLSv1.3");
    EXPECT_EQ(value_of(seen.headers, "X-Tls-Name"), "files.test");
    // The offered suites in the browser's order: TLS 1.3 ones first, then its TLS 1.2 list (OpenSSL adds the
    // renegotiation signalling suite, which browsers replace by the extension).
    EXPECT_EQ(
        value_of(seen.headers, "X-Tls-Ciphers"),
        "TLS_AES_128_GCM_SHA256:TLS_AES_256_GCM_SHA384:TLS_CHACHA20_POLY1305_SHA256:"
        "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:ECDHE-ECDSA-AES256-GCM-SHA384:"
        "ECDHE-RSA-AES256-GCM-SHA384:ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305:"
        "ECDHE-RSA-AES128-SHA:ECDHE-RSA-AES256-SHA:AES128-GCM-SHA256:AES256-GCM-SHA384:AES128-SHA:AES256-SHA:"
        "TLS_EMPTY_RENEGOTIATION_INFO_SCSV");
    EXPECT_EQ(value_of(seen.headers, "X-Tls-Curves"), "X25519:prime256v1:secp384r1");
    const std::vector<std::string> expected = {"sec-ch-ua",
                                               "sec-ch-ua-mobile",
                                               "sec-ch-ua-platform",
                                               "upgrade-insecure-requests",
                                               "user-agent",
                                               "accept",
                                               "sec-fetch-site",
                                               "sec-fetch-mode",
                                               "sec-fetch-user",
                                               "sec-fetch-dest",
                                               "referer",
                                               "accept-encoding",
                                               "accept-language",
                                               "priority",
                                               "range"};
    EXPECT_EQ(client_names(seen), expected);
    EXPECT_EQ(value_of(seen.headers, "user-agent"), kChromeAgent);
}

TEST_F(BrowserClientTls, FirefoxOverHttp11KeepsItsOwnOrder) {
    HttpVersion version = HttpVersion::Http2;
    const Seen seen = send(kFirefoxAgent, h1_port_, {}, &version);
    ASSERT_EQ(seen.body, "file");
    EXPECT_EQ(version, HttpVersion::Http1);
    EXPECT_EQ(value_of(seen.headers, "X-Tls-Alpn"), "http/1.1");
    EXPECT_EQ(value_of(seen.headers, "X-Tls-Curves"),
              "X25519:prime256v1:secp384r1:secp521r1:ffdhe2048:ffdhe3072");
    EXPECT_TRUE(value_of(seen.headers, "X-Tls-Ciphers")
                    .starts_with("TLS_AES_128_GCM_SHA256:TLS_CHACHA20_POLY1305_SHA256:TLS_AES_256_GCM_SHA384:"
                                 "ECDHE-ECDSA-AES128-GCM-SHA256"))
        << value_of(seen.headers, "X-Tls-Ciphers");
    const std::vector<std::string> expected = {
        "user-agent",     "accept",         "accept-language", "accept-encoding", "upgrade-insecure-requests",
        "sec-fetch-dest", "sec-fetch-mode", "sec-fetch-site",  "sec-fetch-user",  "priority"};
    EXPECT_EQ(client_names(seen), expected);
}

}  // namespace
}  // namespace kzo::net
