#include "engine/net/addresses/typed_proxy.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace kzo::net;

namespace {

using std::nullopt;
using Maybe = std::optional<std::string>;

TEST(ParseProxyUrl, AcceptsEverySchemeAndKeepsWhatWasTyped) {
    struct Case {
        const char* typed;
        Maybe expect;
    };
    const Case cases[] = {
        {"proxyhost:8080", "http://proxyhost:8080"},
        {"proxyhost", "http://proxyhost"},
        {"http://proxy:3128", "http://proxy:3128"},
        {"https://proxy:443", "https://proxy:443"},
        {"socks4://10.0.0.1:1080", "socks4://10.0.0.1:1080"},
        {"socks4a://proxy:1080", "socks4a://proxy:1080"},
        {"socks5://127.0.0.1:1080/", "socks5://127.0.0.1:1080"},
        {"socks5h://proxy:1080", "socks5h://proxy:1080"},
        {"SOCKS5H://Host:1080", "SOCKS5H://Host:1080"},
        {"HtTpS://Proxy.Example", "HtTpS://Proxy.Example"},
        {"  \u3000proxy:8080//  ", "http://proxy:8080"},
        {"[::1]:8080", "http://[::1]:8080"},
        {"http://[2001:db8::1]:3128/", "http://[2001:db8::1]:3128"},
        {"socks5://[::1]:1080", "socks5://[::1]:1080"},
        {"http://proxy:80", "http://proxy:80"},  // a default port that was typed stays
        {"http://proxy:", "http://proxy:"},
        {"http://proxy:65535", "http://proxy:65535"},
        {"http://proxy/.", "http://proxy/."},          // the path resolves to "/"
        {"socks5:///", "http://socks5:"},              // no "://" is left once the slashes go
        {"http://host:3128#top", "http://host:3128"},  // a fragment is no path and no query: left out
        {"proxyhost:8080/#", "http://proxyhost:8080"},
        {"socks5://h:1080/#a/b?c", "socks5://h:1080"},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_proxy_url(c.typed), c.expect) << c.typed;
}

TEST(ParseProxyUrl, RefusesWhatIsNoProxyAddress) {
    const char* refused[] = {
        "http://host:3128/path",
        "http://host:3128?x=1",
        "http://host:3128/?",
        "http://host:3128/path#top",
        "http://host:3128?x#top",
        "http://user@host:3128",
        "http://user:secret@host:3128",
        "http://:secret@host:3128",
        "user:pw@host:3128",
        "ftp://host:21",
        "socks6://host:1080",
        "file:///etc/passwd",
        "http://host:65536",
        "http://host:80a",
        "http://[::1:8080",
        "http://[::g]:8080",
        "http://a b:80",
        "http://host<:80",
        "socks5://ho^st:1080",
        "socks5://ho|st:1080",
        "http://ho%st:80",
        "http://ex%00ample:80",
        "http://300.1.1.1:80",
        "socks5:host",
        "http://host\n:80",
        "http://ho\rst",
        "http://pro\txy:80",
        "\nproxy:80",
        "http://proxy:80\x7f",
        "1 2://host",
    };
    for (const char* text : refused) EXPECT_EQ(parse_proxy_url(text), nullopt) << text;
    EXPECT_EQ(parse_proxy_url(std::string("http://host\0:80", 15)), nullopt);
}

TEST(ParseProxyUrl, EmptyTextGivesNothing) {
    for (const char* text : {"", "   ", "///", " / / ", "\t"})
        EXPECT_EQ(parse_proxy_url(text), nullopt) << text;
}

TEST(ParseProxyAddress, TakesTheLoginApartAndDecodesIt) {
    auto p = parse_proxy_address("socks5://us%40er:p%3Ass%20w@127.0.0.1:1080/");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->address, "socks5://127.0.0.1:1080");
    EXPECT_EQ(p->scheme, "socks5");
    EXPECT_EQ(p->host, "127.0.0.1");
    EXPECT_EQ(p->port, 1080);
    EXPECT_EQ(p->user, "us@er");
    EXPECT_EQ(p->password, "p:ss w");
    EXPECT_TRUE(p->has_login());

    auto plain = parse_proxy_address("Proxy.Example");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->address, "http://Proxy.Example");
    EXPECT_EQ(plain->host, "proxy.example");
    EXPECT_EQ(plain->port, 80);  // the scheme's default when none is typed
    EXPECT_FALSE(plain->has_login());

    // The last "@" ends the login, so an unencoded "@" in the password still reaches the right host.
    auto at = parse_proxy_address("http://u:a@b@proxy:3128");
    ASSERT_TRUE(at);
    EXPECT_EQ(at->host, "proxy");
    EXPECT_EQ(at->password, "a@b");
    EXPECT_EQ(at->address, "http://proxy:3128");

    auto fragment = parse_proxy_address("http://u:p@proxy:3128/#f");
    ASSERT_TRUE(fragment);
    EXPECT_EQ(fragment->address, "http://proxy:3128");
    EXPECT_EQ(fragment->user, "u");
}

TEST(ParseProxyAddress, RefusesWhatTheProxyCheckRefuses) {
    for (const char* text :
         {"", "ftp://u:p@host", "http://u:p@host/x", "http://u:p@", "http://:p@host", "http://u:p\n@host"})
        EXPECT_EQ(parse_proxy_address(text), nullopt) << text;
}

}  // namespace
