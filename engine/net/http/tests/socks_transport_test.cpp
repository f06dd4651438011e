// SOCKS 4, 4a and 5 through the transport against our own SOCKS test server: signing in with a user name
// and password, refusals, and which side resolves the target's name.

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/net/http/tests/fetch_support.hpp"
#include "engine/net/http/transport.hpp"
#include "engine/net/proxy/proxy_address.hpp"
#include "testing/http_test_server.hpp"
#include "testing/socks_test_server.hpp"

namespace kzo::net {
namespace {

// Sends HTTP requests through a SOCKS server on the loopback address and checks both ends: what
// the caller got back and what the proxy recorded. The fixture starts a fresh HTTP target for
// every test, serving one page at /x. A test starts the proxy itself, because the login it demands
// differs, and must do so before building a request, which reads the proxy's port. The proxy's
// records add up over a test, so the order of the fetches decides which record belongs to which
// case.
class SocksTransport : public ::testing::Test {
  protected:
    void SetUp() override {
        auto target = testing::HttpTestServer::start();
        ASSERT_TRUE(target) << target.error();
        target_ = std::move(*target);
        testing::TestReply reply;
        reply.body = "through the proxy";
        target_->route("/x", reply);
    }

    // With std::nullopt the proxy is started without a login to demand. The names table is the
    // proxy's own: files.test is in it and nowhere.test is not, which the last test relies on.
    void start_proxy(std::optional<testing::SocksLogin> login) {
        testing::SocksOptions options;
        options.login = std::move(login);
        options.names = {{"files.test", "127.0.0.1"}};
        auto proxy = testing::SocksTestServer::start(options);
        ASSERT_TRUE(proxy) << proxy.error();
        proxy_ = std::move(*proxy);
    }

    // A request for `host` on the target's port through the proxy in the given form.
    TransportRequest request(ProxyScheme scheme, const std::string& host,
                             std::optional<std::string> user = {}, std::string password = {}) const {
        TransportRequest r;
        r.address = "http://" + host + ":" + std::to_string(target_->port()) + "/x";
        // Both proxy_ and target_ must be running here, as their ports go into the request. An
        // absent user is kept apart from an empty one: std::nullopt means that no login is offered
        // at all.
        set_proxy_route(
            r, ProxyEndpoint{scheme, "127.0.0.1", proxy_->port(), std::move(user), std::move(password)});
        return r;
    }

    std::unique_ptr<testing::HttpTestServer> target_;
    std::unique_ptr<testing::SocksTestServer> proxy_;
};

TEST_F(SocksTransport, Socks5SignsInWithUserAndPasswordAndPassesTheName) {
    // Characters that mean something in an address travel percent-encoded and arrive as typed.
    start_proxy(testing::SocksLogin{"fetcher", "p@ss:w/rd%"});
    const test::Got got = test::fetch(request(ProxyScheme::Socks5h, "files.test", "fetcher", "p@ss:w/rd%"));
    ASSERT_TRUE(got.answer) << fmt_transport_error(got.answer.error());
    EXPECT_EQ(got.answer->status, 200);
    EXPECT_EQ(got.body, "through the proxy");

    const auto seen = proxy_->requests();
    // Stops the test before seen[0] is read from an empty list, and shows that one fetch made one
    // request at the proxy.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].version, 5);
    EXPECT_TRUE(seen[0].signed_in);
    EXPECT_EQ(seen[0].user, "fetcher");
    EXPECT_EQ(seen[0].password, "p@ss:w/rd%");
    EXPECT_TRUE(seen[0].name_given);  // socks5h: the proxy resolves the name, nothing is looked up here
    EXPECT_EQ(seen[0].host, "files.test");
    EXPECT_EQ(seen[0].port, target_->port());
    EXPECT_TRUE(seen[0].connected);
}

TEST_F(SocksTransport, Socks5RefusalsOfTheLoginFailWithoutReachingTheTarget) {
    start_proxy(testing::SocksLogin{"fetcher", "right"});
    struct Case {
        const char* what;
        std::optional<std::string> user;
        std::string password;
    };
    const Case cases[] = {
        {"wrong password", "fetcher", "wrong"},
        {"wrong user", "someone", "right"},
        {"no login offered", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        const test::Got got = test::fetch(request(ProxyScheme::Socks5h, "files.test", c.user, c.password));
        ASSERT_FALSE(got.answer) << c.what;
        const TransportError& error = got.answer.error();
        // A refused SOCKS login has no HTTP status behind it, so it must not be reported as one,
        // unlike an HTTP proxy that refuses a tunnel.
        EXPECT_NE(error.kind(), TransportKind::Status) << c.what;
        // Asking again with the same login cannot help.
        EXPECT_FALSE(is_retryable(error)) << c.what << ": " << fmt_transport_error(error);
    }
    EXPECT_EQ(target_->hits("/x"), 0u);
    const auto seen = proxy_->requests();
    // One record for each case, in the order of the cases. A silent second try inside the
    // transport would add a fourth and shift the indexes below.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].password, "wrong");
    EXPECT_FALSE(seen[0].signed_in);
    EXPECT_EQ(seen[1].user, "someone");
    EXPECT_FALSE(seen[1].signed_in);
    // Without a login the user name and password method is not offered.
    EXPECT_EQ(std::count(seen[2].methods.begin(), seen[2].methods.end(), 2), 0);
    // Method 2 is user name and password in SOCKS 5. Finding it once here shows that the zero for
    // the third case comes from the missing login.
    EXPECT_EQ(std::count(seen[0].methods.begin(), seen[0].methods.end(), 2), 1);
    for (const auto& s : seen) EXPECT_FALSE(s.connected);
}

TEST_F(SocksTransport, TheNameIsResolvedHereForSocks5AndSocks4AndByTheProxyFor4a) {
    start_proxy(std::nullopt);
    struct Case {
        ProxyScheme scheme;
        int version;
        bool name_given;
        const char* host;
    };
    // The host is what the proxy should be told: the name where the proxy resolves it, the pinned
    // address where this side does.
    const Case cases[] = {
        {ProxyScheme::Socks5h, 5, true, "files.test"},
        {ProxyScheme::Socks5, 5, false, "127.0.0.1"},
        {ProxyScheme::Socks4a, 4, true, "files.test"},
        {ProxyScheme::Socks4, 4, false, "127.0.0.1"},
    };
    for (const Case& c : cases) {
        TransportRequest r = request(c.scheme, "files.test", std::string("agent"), "");
        // Where this side resolves, the name leads to the target through a fixed address.
        r.pinned_addresses = {"files.test:" + std::to_string(target_->port()) + ":127.0.0.1"};
        const test::Got got = test::fetch(r);
        ASSERT_TRUE(got.answer) << proxy_scheme_name(c.scheme) << ": "
                                << fmt_transport_error(got.answer.error());
        EXPECT_EQ(got.body, "through the proxy");
        const auto seen = proxy_->requests();
        // The proxy lives through all four cases, so the newest record is the one for this fetch;
        // back() needs a list that is not empty.
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.back().version, c.version) << proxy_scheme_name(c.scheme);
        EXPECT_EQ(seen.back().name_given, c.name_given) << proxy_scheme_name(c.scheme);
        EXPECT_EQ(seen.back().host, c.host) << proxy_scheme_name(c.scheme);
        EXPECT_EQ(seen.back().port, target_->port());
        // SOCKS 5 passes a user name on only if the server picks that method, and this proxy
        // demands no login, so the user is checked for version 4 alone.
        if (c.version == 4) {
            EXPECT_EQ(seen.back().user, "agent");  // the user id goes with SOCKS 4
        }
    }
}

TEST_F(SocksTransport, ANameTheProxyCannotReachFailsAsAConnectionFailure) {
    start_proxy(std::nullopt);
    for (ProxyScheme scheme : {ProxyScheme::Socks5h, ProxyScheme::Socks4a}) {
        const test::Got got = test::fetch(request(scheme, "nowhere.test"));
        ASSERT_FALSE(got.answer) << proxy_scheme_name(scheme);
        // The proxy itself was reached and the failure lies behind it, yet the caller sees the
        // Http kind, not a Status.
        EXPECT_EQ(got.answer.error().kind(), TransportKind::Http) << fmt_transport_error(got.answer.error());
    }
    const auto seen = proxy_->requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].host, "nowhere.test");
    EXPECT_FALSE(seen[0].connected);
}

}  // namespace
}  // namespace kzo::net
