// Requests through real proxies on loopback: tinyproxy as the HTTP proxy (plain requests and CONNECT
// tunnels, with and without its Basic login) and dante as the SOCKS 5 proxy, both in front of nginx. The
// route goes the way a download's does: the typed proxy setting, proxy_route_for, set_proxy_route, Transport.

// First, as in the library's own files: Asio picks its frame allocator from what was included before it, and
// every file must pick the same one.
#include "engine/net/http/tests/fetch_support.hpp"
#include "engine/net/http/transport.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <thread>

#include "engine/net/proxy/proxy_choice.hpp"
#include "platform/runtime/log.hpp"
#include "platform/runtime/runtime.hpp"
#include "testing/dante_server.hpp"
#include "testing/nginx_server.hpp"
#include "testing/ports.hpp"
#include "testing/read_until.hpp"
#include "testing/temp_dir.hpp"
#include "testing/test_certificates.hpp"
#include "testing/tinyproxy_server.hpp"

namespace kzo::net {
namespace {

constexpr const char* kOpenssl = "/usr/bin/openssl";
constexpr const char* kUser = "alice";
constexpr const char* kPassword = "Tr0ub4dor.3";

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A server may write its log line only after the client has its answer: the log as soon as `done` holds
// for it, or as it stands after a generous bound.
std::string log_once(const std::function<std::string()>& read,
                     const std::function<bool(const std::string&)>& done) {
    return testing::read_until(read, done);
}

std::string log_with(const std::function<std::string()>& read, const std::string& part) {
    return log_once(read, [&](const std::string& text) { return contains(text, part); });
}

std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

using test::Got;

// A typed proxy with an optional login, as the settings hand it over.
ManualProxy typed_proxy(std::string url, std::optional<std::string> user = {}, std::string password = {}) {
    ManualProxy manual;
    manual.url = std::move(url);
    manual.user = std::move(user);
    manual.password = std::move(password);
    return manual;
}

// nginx with a plain and a TLS server, both answering "/file.txt" with a text of their own.
class ProxyServers : public ::testing::Test {
  protected:
    void SetUp() override {
        KZO_SKIP_WITHOUT_NGINX();
        KZO_SKIP_IF_MISSING(kOpenssl, "openssl");
        ASSERT_TRUE(kzo::testing::make_test_certificates(certs_.path(), "IP:127.0.0.1,DNS:localhost"));
        tls_port_ = testing::free_loopback_port();
        testing::NginxOptions options;
        const std::string d = certs_.path().string();
        options.extra_http = "server { listen 127.0.0.1:" + std::to_string(tls_port_) +
                             " ssl; ssl_certificate " + d + "/leaf.pem; ssl_certificate_key " + d +
                             "/leaf.key; location / { return 200 \"secret over tls\\n\"; } }\n";
        auto server = testing::NginxServer::start(options);
        ASSERT_TRUE(server) << server.error();
        server_.emplace(std::move(*server));
        std::ofstream(server_->root() / "file.txt", std::ios::binary) << "plain file\n";
        ASSERT_TRUE(testing::wait_for_port(tls_port_, std::chrono::seconds(10)));
    }

    std::string plain_address(std::string_view host = "127.0.0.1") const {
        return "http://" + std::string(host) + ":" + std::to_string(server_->port()) + "/file.txt";
    }
    std::string tls_address(std::string_view host = "127.0.0.1") const {
        return "https://" + std::string(host) + ":" + std::to_string(tls_port_) + "/file.txt";
    }

    // One request along the route the typed proxy gives for its address.
    Got fetch(const ManualProxy& proxy, const std::string& address) {
        TransportRequest request;
        request.address = address;
        request.ca_file = (certs_.path() / "ca.pem").string();
        const auto route = proxy_route_for(ProxyConfig{proxy}, address, ProxyChoiceContext{});
        if (!route) {
            ADD_FAILURE() << route.error().message;
            return Got{std::unexpected(TransportError(fail::Cancelled{})), {}};
        }
        EXPECT_TRUE(route->has_value()) << "the typed proxy was not chosen for " << address;
        set_proxy_route(request, *route);

        return test::fetch(std::move(request), 1 << 20);
    }

    testing::TempDir certs_{"proxy-certs"};
    std::uint16_t tls_port_ = 0;
    std::optional<testing::NginxServer> server_;
};

class HttpProxy : public ProxyServers {
  protected:
    void SetUp() override {
        KZO_SKIP_WITHOUT_TINYPROXY();
        ProxyServers::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        testing::TinyproxyOptions options;
        options.user = kUser;
        options.password = kPassword;
        auto proxy = testing::TinyproxyServer::start(options);
        ASSERT_TRUE(proxy) << proxy.error();
        proxy_.emplace(std::move(*proxy));
    }

    // The proxy's address with a login written into it.
    std::string address_with_login(std::string_view user, std::string_view password) const {
        return "http://" + std::string(user) + ":" + std::string(password) +
               "@127.0.0.1:" + std::to_string(proxy_->port());
    }

    std::optional<testing::TinyproxyServer> proxy_;
};

TEST_F(HttpProxy, APlainRequestWithTheLoginReachesTheServerThroughTheProxy) {
    log::Capture captured;
    const Got got = fetch(typed_proxy(proxy_->address(), kUser, kPassword), plain_address());
    ASSERT_TRUE(got.answer) << fmt_transport_error(got.answer.error());
    EXPECT_EQ(got.answer->status, 200);
    EXPECT_EQ(got.body, "plain file\n");
    // The proxy took the request in proxy form and the server got it from there.
    const std::string request_line = "GET " + plain_address() + " HTTP/1.1";
    const std::string log = log_with([&] { return proxy_->log(); }, request_line);
    EXPECT_TRUE(contains(log, request_line)) << log;
    const std::string access = log_with([&] { return server_->access_log(); }, "GET /file.txt");
    EXPECT_TRUE(contains(access, "GET /file.txt")) << access;
    EXPECT_FALSE(contains(captured.text(), kPassword)) << captured.text();
}

TEST_F(HttpProxy, AnHttpsRequestWithTheLoginGoesThroughAConnectTunnel) {
    log::Capture captured;
    const Got got = fetch(typed_proxy(proxy_->address(), kUser, kPassword), tls_address());
    ASSERT_TRUE(got.answer) << fmt_transport_error(got.answer.error());
    EXPECT_EQ(got.answer->status, 200);
    EXPECT_EQ(got.body, "secret over tls\n");
    // The proxy saw only the tunnel's end point, never the request inside it.
    const std::string connect_line = "CONNECT 127.0.0.1:" + std::to_string(tls_port_) + " HTTP/1.1";
    const std::string log = log_with([&] { return proxy_->log(); }, connect_line);
    EXPECT_TRUE(contains(log, connect_line)) << log;
    EXPECT_FALSE(contains(log, "/file.txt")) << log;
    EXPECT_FALSE(contains(captured.text(), kPassword)) << captured.text();
}

TEST_F(HttpProxy, TheLoginCountsFromTheFieldsOrFromTheAddress) {
    struct Case {
        const char* what;
        ManualProxy proxy;
        bool let_through;
    };
    const std::vector<Case> cases = {
        {"login in the fields", typed_proxy(proxy_->address(), kUser, kPassword), true},
        {"login in the address", typed_proxy(address_with_login(kUser, kPassword)), true},
        {"the fields win over a login in the address",
         typed_proxy(address_with_login(kUser, "stale"), kUser, kPassword), true},
        {"no login", typed_proxy(proxy_->address()), false},
        {"wrong password", typed_proxy(proxy_->address(), kUser, "wrong"), false},
        {"wrong user", typed_proxy(proxy_->address(), "mallory", kPassword), false},
        {"wrong password in the address", typed_proxy(address_with_login(kUser, "wrong")), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Got got = fetch(c.proxy, plain_address());
        // The proxy's refusal of a plain request is an answer of its own, which the caller sorts as a status.
        ASSERT_TRUE(got.answer) << fmt_transport_error(got.answer.error());
        if (c.let_through) {
            EXPECT_EQ(got.answer->status, 200);
            EXPECT_EQ(got.body, "plain file\n");
        } else {
            // 407 when no login came; tinyproxy answers a wrong one with 401.
            EXPECT_TRUE(got.answer->status == 407 || got.answer->status == 401) << got.answer->status;
            EXPECT_NE(got.body, "plain file\n");
        }
    }
    // Only the let-through requests reached the server.
    const std::string access =
        log_once([&] { return server_->access_log(); },
                 [](const std::string& text) { return count_of(text, "GET /file.txt") >= 3; });
    EXPECT_EQ(count_of(access, "GET /file.txt"), 3u) << access;
}

TEST_F(HttpProxy, AWrongLoginForATunnelFailsWithoutReachingTheServerOrShowingThePassword) {
    const std::string secret = "n0t.the.one";
    for (const auto& proxy :
         {typed_proxy(proxy_->address(), kUser, secret), typed_proxy(proxy_->address())}) {
        SCOPED_TRACE(proxy.user ? "wrong password" : "no login");
        log::Capture captured;
        const Got got = fetch(proxy, tls_address());
        ASSERT_FALSE(got.answer);
        const std::string text = fmt_transport_error(got.answer.error());
        // The proxy's refusal of the tunnel comes back as its status: 407 without a login, 401 or 407 for a
        // wrong one.
        const auto* refused = got.answer.error().get<fail::Status>();
        ASSERT_NE(refused, nullptr) << text;
        EXPECT_TRUE(refused->code == 407 || refused->code == 401) << text;
        EXPECT_FALSE(contains(text, secret)) << text;
        EXPECT_FALSE(contains(captured.text(), secret)) << captured.text();
    }
    const std::string connect_line = "CONNECT 127.0.0.1:" + std::to_string(tls_port_);
    const std::string log = log_with([&] { return proxy_->log(); }, connect_line);
    EXPECT_TRUE(contains(log, connect_line)) << log;
    EXPECT_FALSE(contains(server_->access_log(), "/file.txt")) << server_->access_log();
}

class SocksProxy : public ProxyServers {
  protected:
    void SetUp() override {
        KZO_SKIP_WITHOUT_DANTE();
        ProxyServers::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        auto proxy = testing::DanteServer::start();
        ASSERT_TRUE(proxy) << proxy.error();
        proxy_.emplace(std::move(*proxy));
    }

    std::optional<testing::DanteServer> proxy_;
};

TEST_F(SocksProxy, Socks5hCarriesPlainAndTlsRequestsToANameTheProxyResolves) {
    // "localhost" goes to the proxy as a name: socks5h leaves the look-up to it.
    const auto route = proxy_route_for(ProxyConfig{typed_proxy(proxy_->address())},
                                       plain_address("localhost"), ProxyChoiceContext{});
    ASSERT_TRUE(route && route->has_value());
    EXPECT_EQ((*route)->scheme, ProxyScheme::Socks5h);
    EXPECT_TRUE(proxy_resolves_names((*route)->scheme));

    const Got plain = fetch(typed_proxy(proxy_->address()), plain_address("localhost"));
    ASSERT_TRUE(plain.answer) << fmt_transport_error(plain.answer.error());
    EXPECT_EQ(plain.answer->status, 200);
    EXPECT_EQ(plain.body, "plain file\n");

    const Got tls = fetch(typed_proxy(proxy_->address()), tls_address("localhost"));
    ASSERT_TRUE(tls.answer) << fmt_transport_error(tls.answer.error());
    EXPECT_EQ(tls.body, "secret over tls\n");

    // The proxy opened both connections, to the server's two ports.
    const std::string tls_target = "127.0.0.1." + std::to_string(tls_port_);
    const std::string log = log_with([&] { return proxy_->log(); }, tls_target);
    EXPECT_TRUE(contains(log, "tcp/connect [")) << log;
    EXPECT_TRUE(contains(log, "127.0.0.1." + std::to_string(server_->port()))) << log;
    EXPECT_TRUE(contains(log, "127.0.0.1." + std::to_string(tls_port_))) << log;
}

TEST(DanteServer, ALoginTheSystemDoesNotKnowIsRefusedWithoutShowingThePassword) {
    KZO_SKIP_WITHOUT_DANTE();
    testing::DanteOptions options;
    options.username_login = true;
    auto proxy = testing::DanteServer::start(options);
    ASSERT_TRUE(proxy) << proxy.error();
    // Nothing listens behind it: the proxy must refuse before it would try to connect.
    const std::uint16_t target = testing::free_loopback_port();
    const std::string address = "http://127.0.0.1:" + std::to_string(target) + "/file.txt";
    const std::string secret = "pa55.w0rd";

    for (const auto& proxy_setting :
         {typed_proxy(proxy->address(), "kzo-no-such-user", secret), typed_proxy(proxy->address())}) {
        SCOPED_TRACE(proxy_setting.user ? "unknown user" : "no login");
        const auto route = proxy_route_for(ProxyConfig{proxy_setting}, address, ProxyChoiceContext{});
        ASSERT_TRUE(route && route->has_value());
        TransportRequest request;
        request.address = address;
        set_proxy_route(request, *route);

        log::Capture captured;
        platform::RuntimeOptions runtime_options;
        runtime_options.threads = 0;
        platform::Runtime rt(runtime_options);
        Transport transport(rt.executor());
        auto task = [](Transport& t, TransportRequest req) -> asio::awaitable<std::optional<TransportError>> {
            auto exchange = co_await t.open(std::move(req));
            if (!exchange) co_return exchange.error();
            co_return std::nullopt;
        }(transport, std::move(request));
        auto outcome = rt.run_on_this_thread(std::move(task));
        ASSERT_TRUE(outcome) << platform::describe_exception(outcome.error());
        ASSERT_TRUE(outcome->has_value()) << "the proxy let the request through";
        const std::string text = fmt_transport_error(**outcome);
        ASSERT_EQ((*outcome)->kind(), TransportKind::Http) << text;
        EXPECT_FALSE(contains(text, secret)) << text;
        EXPECT_FALSE(contains(captured.text(), secret)) << captured.text();
    }
    // The proxy turned both away at the greeting and opened nothing.
    const std::string log = log_once([&] { return proxy->log(); },
                                     [](const std::string& text) {
                                         return contains(text, "kzo-no-such-user") &&
                                                contains(text, "no acceptable authentication method");
                                     });
    EXPECT_TRUE(contains(log, "kzo-no-such-user")) << log;
    EXPECT_TRUE(contains(log, "no acceptable authentication method")) << log;
    EXPECT_FALSE(contains(log, "tcp/connect [")) << log;
    EXPECT_FALSE(contains(log, secret)) << log;
}

TEST(ProxyServerConfigs, TinyproxyRefusesALoginItWouldMisreadRatherThanRunOpen) {
    KZO_SKIP_WITHOUT_TINYPROXY();
    for (const auto& [user, password] :
         {std::pair{"bob", "has space"}, std::pair{"b:ob", "pw"}, std::pair{"", "pw"}}) {
        testing::TinyproxyOptions login;
        login.user = user;
        login.password = password;
        EXPECT_FALSE(testing::TinyproxyServer::start(login)) << user << " / " << password;
    }
}

TEST(ProxyServerConfigs, DanteConnectsOnlyToLoopbackTargets) {
    // The test proxy must never become a way out of this computer.
    for (const bool username_login : {false, true}) {
        testing::DanteOptions options;
        options.username_login = username_login;
        const std::string config = testing::dante_config("/tmp/kzo-dante", 1080, options);
        EXPECT_TRUE(contains(config, "internal: 127.0.0.1 port = 1080\n")) << config;
        EXPECT_TRUE(contains(config, "external: 127.0.0.1\n")) << config;
        EXPECT_TRUE(contains(config, "from: 127.0.0.0/8 to: 127.0.0.0/8\n")) << config;
    }
}

}  // namespace
}  // namespace kzo::net
