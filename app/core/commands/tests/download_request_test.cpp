#include "app/core/commands/download_request.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "engine/net/http/request.hpp"
#include "engine/net/http/user_agent.hpp"
#include "engine/resolve/answer.hpp"
#include "platform/runtime/clock.hpp"
#include "testing/fake_unlocker.hpp"

namespace kzo::app {
namespace {

using namespace std::chrono_literals;

net::Url url(std::string_view text) {
    auto parsed = net::Url::parse(text);
    EXPECT_TRUE(parsed) << text;
    return parsed.value_or(net::Url{});
}

std::optional<std::string> header(const net::HeaderPairs& headers, std::string_view name) {
    auto value = net::header_value(headers, name);
    if (!value) return std::nullopt;
    return std::string(*value);
}

// Settings that leave the proxy to nobody, so only what a test sets decides it.
model::Settings plain_settings() {
    model::Settings s = model::default_settings();
    s.proxy_from_browser = false;
    s.user_agent.clear();
    s.site_logins.clear();
    s.site_rules.clear();
    s.conn_exceptions.clear();
    return s;
}

struct Builder {
    model::Settings settings = plain_settings();
    platform::FakeClock clock;
    UnlockerLookup find_unlocker;
    std::shared_ptr<engine::SpeedLimiter> limiter;
    net::AdapterBinding adapter;

    DownloadRequest build(std::string_view address, const ipc::IpcRequest& request = {},
                          std::optional<Login> login = std::nullopt, bool no_debrid = false) const {
        // The core's record of the settings, as the settings swap makes it, with the watch's binding.
        auto network = std::make_shared<engine::NetworkOptions>(
            engine::network_options(settings, engine::NetworkFacts{}));
        network->adapter = adapter;
        RequestContext context{settings, std::move(network), limiter, find_unlocker,
                               &clock,   kModelHubHosts,     {}};
        return build_download_request(context, url(address), login, no_debrid, request);
    }
};

TEST(RefererHeader, StrictOriginWhenCrossOrigin) {
    struct Case {
        const char* referer;
        const char* address;
        std::optional<std::string> sent;
    };
    const Case cases[] = {
        {"https://a.example/page", "http://a.example/file", std::nullopt},  // never from https down to http
        {"https://ref.example:8443/page?q=1#top", "https://dl.example/file", "https://ref.example:8443/"},
        {"https://ref.example/page", "https://dl.example/file", "https://ref.example/"},
        {"https://ref.example:443/page", "https://dl.example/file", "https://ref.example/"},
        {"http://ref.example/page", "https://dl.example/file", "http://ref.example/"},
        {"http://dl.example/page?x=1#frag", "http://dl.example/file", "http://dl.example/page?x=1"},
        {"http://user:pw@dl.example/p#f", "http://dl.example/file", "http://dl.example/p"},
        {"http://dl.example:81/p", "http://dl.example/file", "http://dl.example:81/"},  // another port
        {"https://dl.example:8443/p#f", "https://dl.example:8443/file", "https://dl.example:8443/p"},
        {"ftp://dl.example/p", "http://dl.example/file", std::nullopt},
        {"not an address", "http://dl.example/file", std::nullopt},
        {"", "http://dl.example/file", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(referer_header_for(c.referer, url(c.address)), c.sent) << c.referer << " -> " << c.address;
}

TEST(BuildDownloadRequest, BrowserHeadersOnlyWhenPresentAndValid) {
    Builder b;
    ipc::IpcRequest r;
    r.referer = "https://page.example/view#x";
    r.origin = "https://page.example";
    r.cookies = "a=1; b=2";
    auto built = b.build("https://dl.example/f.zip", r);
    EXPECT_EQ(header(built.headers, "Referer"), "https://page.example/");
    EXPECT_EQ(header(built.headers, "Origin"), "https://page.example");
    EXPECT_EQ(header(built.headers, "Cookie"), "a=1; b=2");
    EXPECT_EQ(header(built.headers, "Content-Type"), std::nullopt);
    EXPECT_EQ(header(built.headers, "Authorization"), std::nullopt);

    r.cookies = "a=1\r\nX-Evil: 1";
    r.origin = std::string("o\0", 2);
    built = b.build("https://dl.example/f.zip", r);
    EXPECT_EQ(header(built.headers, "Cookie"), std::nullopt);
    EXPECT_EQ(header(built.headers, "Origin"), std::nullopt);
    EXPECT_EQ(header(built.headers, "X-Evil"), std::nullopt);
}

TEST(BuildDownloadRequest, ContentTypeOnlyWithAPostBody) {
    struct Case {
        std::optional<std::string> post;
        std::optional<std::string> post_type;
        bool content_type;
    };
    const Case cases[] = {
        {"a=1", "application/x-www-form-urlencoded", true},
        {std::nullopt, "application/x-www-form-urlencoded", false},
        {"a=1", std::nullopt, false},
    };
    Builder b;
    for (const auto& c : cases) {
        ipc::IpcRequest r;
        r.post = c.post;
        r.post_type = c.post_type;
        auto built = b.build("https://dl.example/f", r);
        EXPECT_EQ(header(built.headers, "Content-Type").has_value(), c.content_type);
        if (c.content_type) {
            EXPECT_EQ(header(built.headers, "Content-Type"), *c.post_type);
        }
        EXPECT_EQ(built.options.extras.body, c.post);
    }
}

TEST(BuildDownloadRequest, UserAgentAndFallbackIdentities) {
    const std::string legacy(net::kFallbackAgentBrowser);
    const std::string own(net::kFallbackAgentOwn);
    using Fallbacks = std::array<std::optional<std::string>, 2>;
    struct Case {
        std::string settings_agent;
        std::optional<std::string> browser;
        std::optional<std::string> rule_agent;  // the site rule's own User-Agent
        std::optional<std::string> rule_line;   // a "User-Agent" header line of the site rule
        std::optional<std::string> sent;        // none: the default agent
        bool default_mark;
        Fallbacks fallbacks;
    };
    const Case cases[] = {
        {"Mine/1", "Browser/2", {}, {}, "Browser/2", false, {"Mine/1", "Mine/1"}},
        {"  Mine/1  ", {}, {}, {}, "Mine/1", false, {}},
        {"", "Browser/2", {}, {}, "Browser/2", false, {legacy, own}},
        {"", {}, {}, {}, std::nullopt, true, {legacy, own}},
        {"   ", {}, {}, {}, std::nullopt, true, {legacy, own}},
        {" " + legacy + " ", {}, {}, {}, std::nullopt, true, {legacy, own}},  // the old built-in counts as
                                                                              // none
        {legacy, "Browser/2", {}, {}, "Browser/2", false, {legacy, own}},
        {"Mine/1", "Browser/2", "Rule/3", {}, "Rule/3", false, {}},
        {"", {}, {}, "Line/4", "Line/4", false, {}},
        {"Mine/1", "Browser/2", "Rule/3", "Line/4", "Rule/3", false, {}},
    };
    for (const auto& c : cases) {
        Builder b;
        b.settings.user_agent = c.settings_agent;
        if (c.rule_agent || c.rule_line) {
            model::SiteRule rule;
            rule.site = "dl.example";
            if (c.rule_agent) rule.user_agent = *c.rule_agent;
            if (c.rule_line) rule.headers = {{"User-Agent", *c.rule_line}};
            b.settings.site_rules = {rule};
        }
        ipc::IpcRequest r;
        r.user_agent = c.browser;
        auto built = b.build("https://dl.example/f", r);
        const auto& o = built.options;
        const std::string label = c.settings_agent + " | " + c.browser.value_or("-");
        EXPECT_EQ(o.effective_user_agent(), c.sent.value_or(net::default_user_agent())) << label;
        if (c.sent) {
            EXPECT_EQ(o.user_agent, *c.sent) << label;
        }
        EXPECT_EQ(o.default_agent, c.default_mark) << label;
        EXPECT_EQ(o.fallback_agents, c.fallbacks) << label;
        EXPECT_EQ(header(built.headers, "User-Agent"), std::nullopt) << label;
    }
}

TEST(BuildDownloadRequest, SiteRuleHeadersConnectionsAndBrowserLike) {
    Builder b;
    model::SiteRule rule;
    rule.site = "*.example";
    rule.browser_like = true;
    rule.headers = {{"X-Site", "one"}, {"Host", "evil.example"}, {"Range", "bytes=0-"}, {"Bad Name", "x"}};
    b.settings.site_rules = {rule};
    b.settings.conn_exceptions = {{"dl.example", 3}};
    auto built = b.build("https://dl.example/f");
    EXPECT_EQ(built.headers, (net::HeaderPairs{{"x-site", "one"}}));
    EXPECT_TRUE(built.options.browser_like);
    EXPECT_EQ(built.options.connections, 3u);

    auto other = b.build("https://other.test/f");
    EXPECT_TRUE(other.headers.empty());
    EXPECT_FALSE(other.options.browser_like);
    EXPECT_EQ(other.options.connections, b.settings.max_connections);
}

TEST(BuildDownloadRequest, ConnectionCountIsCapped) {
    struct Case {
        std::uint32_t max;
        bool many;
        std::uint32_t sent;
    };
    const Case cases[] = {{0, false, 1}, {8, false, 8}, {500, false, 32}, {500, true, 128}, {100, true, 100}};
    for (const auto& c : cases) {
        Builder b;
        b.settings.max_connections = c.max;
        b.settings.many_connections = c.many;
        EXPECT_EQ(b.build("http://dl.example/f").options.connections, c.sent) << c.max << " " << c.many;
    }
}

TEST(BuildDownloadRequest, LoginPrecedenceAndAuthorization) {
    struct Case {
        const char* address;
        std::optional<Login> given;
        bool site_login;  // a site login for the host "dl.example"
        std::optional<std::string> authorization;
    };
    const Case cases[] = {
        // FTP: the address's own login, percent-decoded, when nothing else gives one.
        {"ftp://us%40er:p%3Ass@dl.example/f", {}, false, "Basic dXNAZXI6cDpzcw=="},
        {"ftps://me:pw@dl.example/f", {}, false, "Basic bWU6cHc="},
        {"ftp://me@dl.example/f", {}, false, std::nullopt},  // a user name without a password
        // http: the address's credentials are not this step's.
        {"http://me:pw@dl.example/f", {}, false, std::nullopt},
        {"http://dl.example/f", {}, true, "Basic c2l0ZTpzZWNyZXQ="},
        {"ftp://me:pw@dl.example/f", {}, true, "Basic c2l0ZTpzZWNyZXQ="},
        {"http://dl.example/f", Login{"given", "pw"}, true, "Basic Z2l2ZW46cHc="},
        {"http://dl.example/f", Login{"", ""}, false, "Basic Og=="},
        // The model hub takes the password as a token.
        {"https://huggingface.co/org/model/resolve/main/w.bin", Login{"x", "  hf_tok  "}, false,
         "Bearer hf_tok"},
        {"https://hf.co/org/model/resolve/main/w.bin", Login{"x", "hf_tok"}, false, "Bearer hf_tok"},
        {"https://huggingface.co/org/w.bin", Login{"x", "   "}, false, std::nullopt},
        {"http://huggingface.co/org/w.bin", Login{"x", "tok"}, false, "Basic eDp0b2s="},
        {"https://mirror.huggingface.co/org/w.bin", Login{"x", "tok"}, false, "Basic eDp0b2s="},
    };
    for (const auto& c : cases) {
        Builder b;
        if (c.site_login) b.settings.site_logins = {{"dl.example", "site", "secret"}};
        auto built = b.build(c.address, {}, c.given);
        EXPECT_EQ(header(built.headers, "Authorization"), c.authorization) << c.address;
    }
}

// A link without the browser's cookies still gets an (empty) jar, so a cookie the site sets on the first
// answer goes with every other connection of the download.
TEST(BuildDownloadRequest, ARequestWithoutBrowserCookiesStillGetsAJar) {
    Builder b;
    auto built = b.build("https://dl.example/f", ipc::IpcRequest{});
    ASSERT_TRUE(built.options.cookie_jar);
    EXPECT_TRUE(built.options.cookie_jar->cookies().empty());
    built.options.cookie_jar->store_set_cookies(std::vector<std::string>{"sid=abc; Path=/"},
                                                "https://dl.example/f");
    EXPECT_EQ(built.options.cookie_jar->cookie_header("https://dl.example/part"), "sid=abc");
}

TEST(BuildDownloadRequest, BrowserCookiesIntoTheRunsJar) {
    Builder b;
    const auto now = b.clock.system_now();
    const double now_seconds =
        static_cast<double>(std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count());
    auto cookie = [](std::string name, std::string value, std::string domain = "dl.example") {
        ipc::BrowserCookie c;
        c.name = std::move(name);
        c.value = std::move(value);
        c.domain = std::move(domain);
        c.path = "/";
        return c;
    };
    ipc::IpcRequest r;
    r.cookie_jar.push_back(cookie("k4096", std::string(4096 - 5, 'v')));
    r.cookie_jar.push_back(cookie("k4097", std::string(4097 - 5, 'v')));
    r.cookie_jar.push_back(cookie("", "nameless"));
    r.cookie_jar.push_back(cookie("nodomain", "x", " ... "));
    auto dotted = cookie("dotted", "x", " ..Dl.Example ");
    dotted.path = "relative";
    r.cookie_jar.push_back(dotted);
    auto expired = cookie("expired", "x");
    expired.expires = now_seconds - 1;
    r.cookie_jar.push_back(expired);
    auto at_now = cookie("at_now", "x");
    at_now.expires = now_seconds;
    r.cookie_jar.push_back(at_now);
    auto later = cookie("later", "x");
    later.expires = now_seconds + 3600;
    later.secure = true;
    later.host_only = true;
    r.cookie_jar.push_back(later);

    auto built = b.build("https://dl.example/f", r);
    ASSERT_TRUE(built.options.cookie_jar);
    std::map<std::string, net::StoredCookie> got;
    for (auto& c : built.options.cookie_jar->cookies()) got[c.name] = c;
    EXPECT_EQ(got.size(), 3u);
    ASSERT_TRUE(got.contains("k4096"));
    EXPECT_FALSE(got.contains("k4097"));
    ASSERT_TRUE(got.contains("dotted"));
    EXPECT_EQ(got["dotted"].domain, "dl.example");
    EXPECT_EQ(got["dotted"].path, "/");
    EXPECT_FALSE(got["dotted"].host_only);
    ASSERT_TRUE(got.contains("later"));
    EXPECT_TRUE(got["later"].secure);
    EXPECT_TRUE(got["later"].host_only);
    EXPECT_FALSE(got.contains("expired"));
    EXPECT_FALSE(got.contains("at_now"));
    // The jar sends them to the download's host.
    auto sent = built.options.cookie_jar->cookie_header("https://dl.example/f");
    ASSERT_TRUE(sent);
    EXPECT_NE(sent->find("later=x"), std::string::npos);
    EXPECT_NE(sent->find("dotted=x"), std::string::npos);
}

TEST(BuildDownloadRequest, ProxyChoice) {
    net::ManualProxy browser_proxy;
    browser_proxy.url = "socks5://vpn.example:1080";
    net::ManualProxy rule_proxy;
    rule_proxy.url = "http://rule.example:3128";
    rule_proxy.user = "ru";
    rule_proxy.password = "rp";
    net::ManualProxy typed;
    typed.url = "http://typed.example:8080";
    typed.http = typed.https = true;

    struct Case {
        const char* name;
        std::optional<std::string> rule;  // the site rule's proxy: empty = none for the site
        bool from_browser;
        std::optional<std::string> request_proxy;
        std::optional<std::string> request_pac;
        net::ProxyConfig expected;
    };
    const Case cases[] = {
        {"rule direct", "", true, "socks5://vpn.example:1080", {}, net::NoProxy{}},
        {"rule server", "http://rule.example:3128", true, "socks5://vpn.example:1080", {}, rule_proxy},
        {"browser proxy",
         {},
         true,
         "socks5://vpn.example:1080",
         "function FindProxyForURL(){}",
         browser_proxy},
        {"browser script",
         {},
         true,
         {},
         "function FindProxyForURL(){}",
         net::PacScript{std::make_shared<const std::string>("function FindProxyForURL(){}")}},
        {"browser off", {}, false, "socks5://vpn.example:1080", {}, typed},
        {"nothing from the browser", {}, true, {}, {}, typed},
    };
    for (const auto& c : cases) {
        Builder b;
        b.settings.proxy_from_browser = c.from_browser;
        b.settings.proxy_mode = 3;
        b.settings.proxy_host = "typed.example";
        b.settings.proxy_port = "8080";
        b.settings.proxy_http = b.settings.proxy_https = true;
        if (c.rule) {
            model::SiteRule rule;
            rule.site = "dl.example";
            rule.proxy = *c.rule;
            rule.proxy_user = "ru";
            rule.proxy_pass = "rp";
            b.settings.site_rules = {rule};
        }
        ipc::IpcRequest r;
        r.proxy = c.request_proxy;
        r.proxy_pac = c.request_pac;
        EXPECT_EQ(b.build("https://dl.example/f", r).options.connection.proxy, c.expected) << c.name;
    }
}

TEST(BuildDownloadRequest, FinalAndPageAddresses) {
    struct Case {
        std::optional<std::string> final_url;
        std::optional<std::string> kept;
    };
    const Case cases[] = {
        {"https://cdn.example/real.zip", "https://cdn.example/real.zip"},
        {"ftp://cdn.example/real.zip", "ftp://cdn.example/real.zip"},
        {"https://dl.example/f", std::nullopt},  // the download's own address
        {"mailto:someone@example.com", std::nullopt},
        {"no address", std::nullopt},
    };
    Builder b;
    for (const auto& c : cases) {
        ipc::IpcRequest r;
        r.final_url = c.final_url;
        r.page_url = "https://page.example/list";
        auto built = b.build("https://dl.example/f", r);
        EXPECT_EQ(built.options.extras.final_url, c.kept) << c.final_url.value_or("-");
        EXPECT_EQ(built.options.extras.page_url, "https://page.example/list");
    }
    ipc::IpcRequest r;
    r.page_url = "not an address";
    EXPECT_EQ(b.build("https://dl.example/f", r).options.extras.page_url, std::nullopt);
}

TEST(BuildDownloadRequest, DebridOnlyWhenAllowedAndOn) {
    auto unlocker = std::make_shared<engine::test::FakeUnlocker>(std::vector<engine::UnlockOutcome>{});
    struct Case {
        bool no_debrid;
        bool debrid_on;
        bool asked;
    };
    const Case cases[] = {{false, true, true}, {true, true, false}, {false, false, false}};
    for (const auto& c : cases) {
        Builder b;
        b.settings.debrid_on = c.debrid_on;
        std::vector<std::string> asked;
        b.find_unlocker = [&](const model::Settings&,
                              const net::Url& address) -> std::shared_ptr<engine::LinkUnlocker> {
            asked.push_back(address.serialize());
            return unlocker;
        };
        auto built = b.build("https://host.example/file/1", {}, std::nullopt, c.no_debrid);
        EXPECT_EQ(asked.size(), c.asked ? 1u : 0u);
        EXPECT_EQ(built.options.unlocker, c.asked ? unlocker : nullptr);
    }
    Builder none;
    none.find_unlocker = [](const model::Settings&, const net::Url&) {
        return std::shared_ptr<engine::LinkUnlocker>{};
    };
    EXPECT_EQ(none.build("https://host.example/file/1").options.unlocker, nullptr);
}

TEST(BuildDownloadRequest, RemainingFieldsFromTheSettingsAndTheRequest) {
    Builder b;
    b.settings.ignore_mtime = true;
    b.settings.set_creation_date = true;
    b.settings.ftp_passive = false;
    b.settings.allowed_certs = {{"dl.example", 443, std::string(64, 'a'), model::CertProblem::Other}};
    b.adapter = net::AdapterBinding::named("eth7");
    ipc::IpcRequest r;
    r.referer = "https://page.example/x#y";
    r.size = 12345;
    r.mime = "application/zip";
    r.video_part_from = 3;
    auto built = b.build("https://dl.example/f.zip", r);
    const auto& o = built.options;
    EXPECT_TRUE(o.ignore_mtime);
    EXPECT_TRUE(o.set_creation_date);
    EXPECT_FALSE(o.ftp_passive);
    ASSERT_EQ(o.connection.allowed_certs.size(), 1u);
    EXPECT_EQ(o.connection.allowed_certs[0].host, "dl.example");
    EXPECT_EQ(o.connection.adapter, net::AdapterBinding::named("eth7"));
    EXPECT_EQ(o.extras.browser_size, 12345u);
    EXPECT_EQ(o.extras.mime, "application/zip");
    EXPECT_EQ(o.extras.part_text, "3");
    ASSERT_TRUE(o.finish_context);
    EXPECT_EQ(o.finish_context->address, "https://dl.example/f.zip");
    EXPECT_EQ(o.finish_context->referer, "https://page.example/x#y");  // as given, for the file's mark
    EXPECT_FALSE(o.speed_limit.on);
    EXPECT_EQ(o.custom_user_agent, std::nullopt);
    // File hosts' pages are followed to the file, as on the command line.
    EXPECT_TRUE(
        engine::expects_page_first(url("https://www.mediafire.com/file/abc/f.zip/file"), o.site_handlers));
    EXPECT_FALSE(engine::expects_page_first(url("https://dl.example/f.zip"), o.site_handlers));
}

}  // namespace
}  // namespace kzo::app
