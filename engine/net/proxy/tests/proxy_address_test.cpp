#include "engine/net/proxy/proxy_address.hpp"

#include <gtest/gtest.h>

namespace kzo::net {
namespace {

struct ReadCase {
    std::string_view text;
    ProxyScheme scheme;
    std::string_view host;
    std::uint16_t port;
    std::optional<std::string> user;
    std::string_view password;
};

TEST(ProxyAddress, ReadsSchemesDefaultsAndLogins) {
    const std::vector<ReadCase> cases = {
        {"proxy.example:3128", ProxyScheme::Http, "proxy.example", 3128, {}, ""},
        {"proxy.example", ProxyScheme::Http, "proxy.example", 80, {}, ""},
        {"HTTPS://Secure.Example", ProxyScheme::Https, "secure.example", 443, {}, ""},
        {"socks5://s.example", ProxyScheme::Socks5, "s.example", 1080, {}, ""},
        {"socks5h://s.example:9050/", ProxyScheme::Socks5h, "s.example", 9050, {}, ""},
        {"socks4://10.0.0.1", ProxyScheme::Socks4, "10.0.0.1", 1080, {}, ""},
        {"socks4a://[::1]", ProxyScheme::Socks4a, "::1", 1080, {}, ""},
        {"http://[2001:db8::5]:8080", ProxyScheme::Http, "2001:db8::5", 8080, {}, ""},
        {"http://us%40er:p%3Ass@p.example:1", ProxyScheme::Http, "p.example", 1, "us@er", "p:ss"},
        {"http://justuser@p.example:1", ProxyScheme::Http, "p.example", 1, "justuser", ""},
        {"  p.example:8  ", ProxyScheme::Http, "p.example", 8, {}, ""},
    };
    for (const auto& c : cases) {
        const auto got = read_proxy_address(c.text);
        ASSERT_TRUE(got.has_value()) << c.text << ": " << got.error();
        EXPECT_EQ(got->scheme, c.scheme) << c.text;
        EXPECT_EQ(got->host, c.host) << c.text;
        EXPECT_EQ(got->port, c.port) << c.text;
        EXPECT_EQ(got->user, c.user) << c.text;
        EXPECT_EQ(got->password, c.password) << c.text;
    }
}

TEST(ProxyAddress, RefusesWhatIsNoProxy) {
    for (const std::string_view text :
         {"", "   ", "ftp://p.example:21", "http://p.example:99999", "http://p.example:12ab", "http://:8080",
          "http://p.example/path", "http://[::1", "http://p ex.example:1", "http://a:b:c"}) {
        EXPECT_FALSE(read_proxy_address(text).has_value()) << text;
    }
}

TEST(ProxyAddress, WritesTheTransportFormWithAnEncodedLogin) {
    ProxyEndpoint proxy{ProxyScheme::Socks5h, "::1", 1080, std::string("a b@c"), "p:w/"};
    EXPECT_EQ(proxy_transport_text(proxy), "socks5h://a%20b%40c:p%3Aw%2F@[::1]:1080");
    EXPECT_EQ(proxy_display_text(proxy), "socks5h://[::1]:1080");
    EXPECT_EQ(proxy_authorization(proxy),
              "Basic "
              "YSBiQGM6cDp3Lw==");
    // The written form reads back to the same proxy.
    EXPECT_EQ(read_proxy_address(proxy_transport_text(proxy)), proxy);

    proxy.user.reset();
    proxy.password.clear();
    EXPECT_EQ(proxy_transport_text(proxy), "socks5h://[::1]:1080");
    EXPECT_EQ(proxy_authorization(proxy), std::nullopt);
}

TEST(ProxyAddress, SchemeKinds) {
    EXPECT_TRUE(proxy_resolves_names(ProxyScheme::Socks4a));
    EXPECT_TRUE(proxy_resolves_names(ProxyScheme::Socks5h));
    EXPECT_FALSE(proxy_resolves_names(ProxyScheme::Socks5));
    EXPECT_FALSE(proxy_resolves_names(ProxyScheme::Socks4));
    EXPECT_FALSE(is_socks(ProxyScheme::Https));
    EXPECT_TRUE(is_socks(ProxyScheme::Socks4));
}

TEST(ProxyAddress, ReadsRequestAddresses) {
    const auto a = read_request_address("HTTPS://Files.Example:8443/a/b?q=1#f");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->scheme, "https");
    EXPECT_EQ(a->host, "files.example");
    EXPECT_EQ(a->port, 8443);
    EXPECT_EQ(a->rest, "/a/b?q=1#f");
    const auto b = read_request_address("http://[::1]/x");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->host, "::1");
    EXPECT_EQ(b->port_or_default(), 80);
    EXPECT_FALSE(read_request_address("no address"));
    EXPECT_FALSE(read_request_address("mailto:someone@example.com"));
    EXPECT_FALSE(read_request_address("http:///path"));
}

}  // namespace
}  // namespace kzo::net
