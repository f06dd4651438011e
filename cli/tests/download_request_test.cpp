/*
 * Follows a command's options on their way into the engine's download options. Header texts,
 * referer, agent and cookie become one header list, while cli_download_options makes the starting
 * options from the run's network. apply_site_rules and apply_command_network then change those
 * options in place, so each test begins with a fresh set. The last test runs a whole `get` against
 * a local server to see the cookies that really go out.
 */
#include "cli/download_request.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <variant>

#include "cli/runner.hpp"
#include "cli/tests/run_support.hpp"
#include "engine/task/network_options.hpp"
#include "platform/files/fs_helpers.hpp"
#include "testing/http_test_server.hpp"
#include "testing/temp_dir.hpp"

using namespace kzo;
using namespace kzo::cli;

namespace {

using Headers = net::HeaderPairs;

// The string `input` plays the part of standard input, which is read when the cookie is given as
// `-`. The defaults leave every option out, so a test names just what it needs.
std::expected<Headers, CommandFailure> headers(const std::vector<std::string>& texts,
                                               std::optional<std::string> referer = {},
                                               std::optional<std::string> agent = {},
                                               std::optional<std::string> cookie = {},
                                               std::string input = {}) {
    std::istringstream in(input);
    return build_request_headers(texts, referer, agent, cookie, in);
}

TEST(BuildRequestHeaders, SplitsTrimsAndLetsTheLaterHeaderWin) {
    // Names are compared without regard to case and come out in lower case, so `X-One` and `x-one`
    // are one header and the value `a b` is replaced by `second`.
    auto h = headers({"  X-One :  a b  ", "Accept: */*", "x-one: second"});
    ASSERT_TRUE(h);
    EXPECT_EQ(*h, (Headers{{"x-one", "second"}, {"accept", "*/*"}}));
}

TEST(BuildRequestHeaders, RefusesMalformedHeaders) {
    struct Row {
        std::string text;
        std::string message;
    };
    // A text without a colon is quoted back in the message. An empty name and a name with a space
    // both fail as names, and a line break in a value is refused because it would end the header
    // line early.
    const Row rows[] = {
        {"NoColonHere", "header `NoColonHere` needs `Name: value`"},
        {": value", "invalid HTTP header name"},
        {"Bad Name: v", "invalid HTTP header name"},
        {"X-A: line\nbreak", "failed to parse header value"},
    };
    for (const Row& row : rows) {
        auto h = headers({row.text});
        ASSERT_FALSE(h) << row.text;
        EXPECT_EQ(h.error().message, row.message) << row.text;
    }
}

TEST(BuildRequestHeaders, TheRefererOptionWinsOverAHeaderWhateverTheOrder) {
    auto h = headers({"Referer: https://header.example/", "User-Agent: from-header"},
                     " https://option.example/ ", "from-option");
    ASSERT_TRUE(h);
    EXPECT_EQ(*h, (Headers{{"referer", "https://option.example/"}, {"user-agent", "from-option"}}));
    // A referer of spaces and an empty agent count as not given, so no empty headers are made.
    auto blank = headers({}, "   ", "");
    ASSERT_TRUE(blank);
    EXPECT_TRUE(blank->empty());
}

TEST(BuildRequestHeaders, CookieFromStandardInput) {
    // The line break that ends piped input is not part of the cookie.
    auto line = headers({}, {}, {}, "-", "id=1; b=2\n");
    ASSERT_TRUE(line);
    EXPECT_EQ(*line, (Headers{{"cookie", "id=1; b=2"}}));
    // Empty input means no cookie header at all, not a header with an empty value.
    auto empty = headers({}, {}, {}, "-", "");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
    auto given = headers({}, {}, {}, " a=b ");
    ASSERT_TRUE(given);
    EXPECT_EQ(*given, (Headers{{"cookie", "a=b"}}));
    // These two bytes are not UTF-8. The message names the step that failed, and the reason is
    // kept apart as its single cause.
    auto bad = headers({}, {}, {}, "-", std::string("\xff\xfe", 2));
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().message, "reading cookie from standard input");
    EXPECT_EQ(bad.error().causes.size(), 1u);
}

TEST(CliDownloadOptions, DefaultAgentWithBothFallbacks) {
    auto o = cli_download_options(CliNetwork{}, 5);
    EXPECT_EQ(o.connections, 5u);
    EXPECT_TRUE(o.default_agent);
    EXPECT_TRUE(o.user_agent.empty());
    // Both are checked first, since dereferencing an empty optional below would be undefined.
    ASSERT_TRUE(o.fallback_agents[0] && o.fallback_agents[1]);
    EXPECT_EQ(*o.fallback_agents[0], "Mozilla/5.0 (Windows NT 6.1; Trident/7.0; rv:11.0) like Gecko");
    EXPECT_EQ(*o.fallback_agents[1], "KivoDownloadManager/1.0.1");
}

// The connection choices start-up derived reach a command's downloads through the run's network, and a
// command's own proxy drops the rules' proxies but keeps their other settings.
TEST(CliDownloadOptions, StartFromTheRunsConnectionChoices) {
    engine::NetworkOptions network;
    network.proxy = net::ManualProxy{"http://proxy.test:3128", std::nullopt, "", true, true};
    network.allowed_certs = {net::AllowedCert{"a.test", 443, "ab"}};
    network.site_rules = {model::SiteRule{"a.test", "Ruled/1", false, {}, "http://rule.test:8080", "", ""}};
    CliContext context;
    context.network = std::make_shared<const engine::NetworkOptions>(network);
    // `status` names no network choices, so choose_network has just the context's to go by.
    const CliNetwork run = choose_network(*parse_command_line({"status"}), context);

    const auto o = cli_download_options(run, 3);
    // The general proxy is expected here, not the one from the a.test rule: rules are looked up by
    // address in cli_site_settings and don't touch these options.
    EXPECT_EQ(o.connection.proxy, net::ProxyConfig(*network.proxy));
    EXPECT_EQ(o.connection.allowed_certs, network.allowed_certs);
    EXPECT_EQ(o.connections, 3u);
    // The last argument says whether the command named a proxy of its own. With false the rule's
    // proxy comes through; with true, below, it is left out while the rule's agent stays.
    const model::SiteSettings ruled = cli_site_settings(run, "https://a.test/f", false);
    EXPECT_EQ(ruled.user_agent, std::optional<std::string>("Ruled/1"));
    EXPECT_TRUE(std::holds_alternative<model::ProxyServer>(ruled.proxy));
    const model::SiteSettings own_proxy = cli_site_settings(run, "https://a.test/f", true);
    EXPECT_EQ(own_proxy.user_agent, std::optional<std::string>("Ruled/1"));
    EXPECT_FALSE(std::holds_alternative<model::ProxyServer>(own_proxy.proxy));

    // A run without settings of its own goes by the defaults.
    EXPECT_EQ(cli_download_options(CliNetwork{}, 3).connection.proxy, net::ProxyConfig(net::NoProxy{}));
    EXPECT_FALSE(cli_site_settings(CliNetwork{}, "https://a.test/f", false).user_agent);
}

TEST(ApplySiteRules, ConnectionLimit) {
    struct Row {
        std::optional<std::uint32_t> given;
        std::optional<std::uint32_t> site;
        std::uint32_t used;
    };
    // A number from the user beats the site's, so 4 against 2 gives 4. A site's number is held
    // between 1 and 128: 0 becomes 1 and 500 becomes 128. With neither given, the default of 8
    // stays.
    const Row rows[] = {
        {std::nullopt, std::nullopt, 8}, {std::nullopt, 2u, 2},     {4u, 2u, 4},
        {std::nullopt, 0u, 1},           {std::nullopt, 500u, 128},
    };
    for (const Row& row : rows) {
        model::SiteSettings site;
        site.connections = row.site;
        Headers extra;
        auto o = cli_download_options(CliNetwork{}, kDefaultConnections);
        apply_site_rules(site, row.given, extra, o);
        // 999 just marks a missing number in the failure text.
        EXPECT_EQ(o.connections, row.used) << row.given.value_or(999) << "/" << row.site.value_or(999);
    }
}

TEST(ApplySiteRules, SiteHeadersNeverOverrideTheUsersOrTheReservedOnes) {
    model::SiteSettings site;
    // Of these five only X-Site gets through. The user already set accept, Range and
    // Transfer-Encoding are reserved, and `Bad Name` is not a valid header name. A bad header from
    // a site rule is dropped quietly, whereas build_request_headers refuses one that the user
    // typed.
    site.headers = {{"Range", "bytes=0-1"},
                    {"X-Site", "s"},
                    {"accept", "site"},
                    {"Bad Name", "v"},
                    {"Transfer-Encoding", "chunked"}};
    site.browser_like = true;
    site.proxy = model::ProxyServer{"http://proxy.example:3128", model::ProxyLogin{"ann", "pw"}};
    Headers extra{{"accept", "mine"}};
    auto o = cli_download_options(CliNetwork{}, kDefaultConnections);
    apply_site_rules(site, std::nullopt, extra, o);
    EXPECT_EQ(extra, (Headers{{"accept", "mine"}, {"x-site", "s"}}));
    EXPECT_TRUE(o.browser_like);
    const auto* proxy = std::get_if<net::ManualProxy>(&o.connection.proxy);
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->url, "http://proxy.example:3128");
    EXPECT_EQ(proxy->user, std::optional<std::string>("ann"));
    EXPECT_EQ(proxy->password, "pw");
}

TEST(ApplySiteRules, TheSitesAgentReplacesTheDefaultUnlessTheUserGaveOne) {
    model::SiteSettings site;
    site.headers = {{"User-Agent", "SiteAgent/1"}};
    {
        Headers extra;
        auto o = cli_download_options(CliNetwork{}, kDefaultConnections);
        apply_site_rules(site, std::nullopt, extra, o);
        // The site's agent is not added to the extra headers. It goes into user_agent, and the
        // default flag and both fallbacks are cleared with it, so those agents no longer stand
        // beside the site's own.
        EXPECT_TRUE(extra.empty());
        EXPECT_EQ(o.user_agent, "SiteAgent/1");
        EXPECT_FALSE(o.default_agent);
        EXPECT_FALSE(o.fallback_agents[0] || o.fallback_agents[1]);
    }
    {
        Headers extra{{"user-agent", "Mine/2"}};
        auto o = cli_download_options(CliNetwork{}, kDefaultConnections);
        apply_site_rules(site, std::nullopt, extra, o);
        EXPECT_EQ(extra, (Headers{{"user-agent", "Mine/2"}}));
        // The user's agent travels in the extra headers, so apply_site_rules ignores the site's
        // agent and leaves the options' agent fields as they were.
        EXPECT_TRUE(o.default_agent);
        EXPECT_TRUE(o.fallback_agents[0].has_value());
    }
}

TEST(ExpectedChecksumRecord, KeepsTheAlgorithmAndDigestBytes) {
    auto parsed = parse_checksum_arg("md5:00112233445566778899aabbccddeeff");
    ASSERT_TRUE(parsed);
    auto saved = expected_checksum_record(*parsed);
    EXPECT_EQ(saved.algo, engine::HashAlgo::Md5);
    EXPECT_EQ(saved.origin, engine::HashOrigin::User);
    // The 32 hex digits are stored as 16 raw bytes, not as text.
    ASSERT_EQ(saved.value.size(), 16u);
    // Plain char may be signed, in which case the byte ff would read as -1 and never equal 0xff
    // without the cast.
    EXPECT_EQ(static_cast<unsigned char>(saved.value[15]), 0xffu);
}

}  // namespace

namespace {

TEST(CommandNetwork, ProxyChoicesInTheEnginesTerms) {
    EXPECT_TRUE(std::holds_alternative<net::NoProxy>(engine_proxy(*parse_proxy_arg("none"))));
    EXPECT_TRUE(std::holds_alternative<net::SystemProxy>(engine_proxy(*parse_proxy_arg("system"))));
    // The user name comes from the address and the password from a separate argument. The engine's
    // form keeps both out of the url, which is left with scheme, host and port.
    auto manual = engine_proxy(*parse_proxy_arg("socks5://ann@127.0.0.1:1080", std::string("pw")));
    const auto* m = std::get_if<net::ManualProxy>(&manual);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->url, "socks5://127.0.0.1:1080");
    EXPECT_EQ(m->user, std::optional<std::string>("ann"));
    EXPECT_EQ(m->password, "pw");
}

TEST(CommandNetwork, DnsChoicesInTheEnginesTerms) {
    EXPECT_TRUE(engine_dns(*parse_dns_arg("system")).is_system());

    // A server without a port gets 53. The IPv6 address needs its brackets so that the port can be
    // told from the colons of the address.
    auto plain = engine_dns(*parse_dns_arg("9.9.9.9, [2620:fe::fe]:5353"));
    const auto* servers = std::get_if<net::PlainDns>(&plain.kind);
    ASSERT_NE(servers, nullptr);
    ASSERT_EQ(servers->servers.size(), 2u);
    EXPECT_EQ(servers->servers[0].port(), 53);
    EXPECT_EQ(servers->servers[1].port(), 5353);
    EXPECT_FALSE(plain.fallback);

    // A preset name, not an address: it has to bring both the TLS name and the servers. Their
    // values are not compared, so the preset's addresses may change without breaking this test.
    auto tls = engine_dns(*parse_dns_arg("quad9-tls"));
    const auto* t = std::get_if<net::TlsDns>(&tls.kind);
    ASSERT_NE(t, nullptr);
    EXPECT_FALSE(t->tls_name.empty());
    EXPECT_FALSE(t->servers.empty());
    EXPECT_FALSE(tls.fallback);

    auto https = engine_dns(*parse_dns_arg("https://dns.example/dns-query"));
    const auto* h = std::get_if<net::HttpsDns>(&https.kind);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->url, "https://dns.example/dns-query");
}

TEST(CommandNetwork, OnlyTheGivenChoicesReplaceTheSettings) {
    auto o = cli_download_options(CliNetwork{}, kDefaultConnections);
    o.connection.proxy = net::SystemProxy{};
    o.connection.adapter = net::AdapterBinding::named("wg0");
    // std::nullopt leaves a setting alone, so the system proxy stays. The word `any`, trimmed of
    // its spaces, is a real choice and removes the binding to wg0.
    apply_command_network(o, std::nullopt, std::nullopt, std::string(" any "));
    EXPECT_TRUE(std::holds_alternative<net::SystemProxy>(o.connection.proxy));
    EXPECT_TRUE(o.connection.adapter.is_none());
    apply_command_network(o, *parse_proxy_arg("none"), std::nullopt, std::nullopt);
    EXPECT_TRUE(std::holds_alternative<net::NoProxy>(o.connection.proxy));
}

}  // namespace

namespace {

// A cookie the site sets on the first answer goes with the range requests of the other connections.
TEST(GetCookies, ASitesCookieGoesWithEveryConnection) {
    auto server = kzo::testing::HttpTestServer::start();
    ASSERT_TRUE(server) << server.error();
    kzo::testing::TestReply reply;
    reply.body = std::string(4 * 1024 * 1024, 'c');
    // The server has to answer range requests, otherwise the file could not be shared among
    // several connections.
    reply.ranges = true;
    reply.headers = {{"Set-Cookie", "sid=abc; Path=/"}};
    (*server)->route("/shared.bin", reply);
    kzo::testing::TempDir dir("get-cookies");
    const auto dest = dir.path() / "shared.bin";
    const test::Outcome r = test::run({"get", (*server)->url("/shared.bin"), "-o", dest.string(), "-c", "4"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(platform::read_file(dest).value_or(""), reply.body);
    const auto heads = (*server)->request_heads();
    // Without a second request the loop below would check nothing and still pass.
    ASSERT_GT(heads.size(), 1U);
    // Starts at 1, because the first request goes out before any answer has set the cookie.
    for (std::size_t i = 1; i < heads.size(); ++i)
        EXPECT_NE(heads[i].find("Cookie: sid=abc"), std::string::npos) << heads[i];
}

}  // namespace
