#include "engine/net/addresses/url_parse.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

using namespace kzo::net;

namespace {

using std::nullopt;

TEST(ParseUrl, NormalisesHostsAndPorts) {
    struct Case {
        const char* text;
        std::optional<std::string> host;
        std::optional<std::uint16_t> port;
        const char* path;
    };
    const Case cases[] = {
        {"HTTP://Example.COM/a/b", "example.com", nullopt, "/a/b"},
        {"https://example.com:443/", "example.com", nullopt, "/"},
        {"https://example.com:8443", "example.com", 8443, "/"},
        {"http://example.com.", "example.com.", nullopt, "/"},
        {"http://[0:0::1]/", "[::1]", nullopt, "/"},
        {"http://[2001:DB8:0:0:1:0:0:1]", "[2001:db8::1:0:0:1]", nullopt, "/"},
        {"http://[::ffff:192.168.0.1]", "[::ffff:c0a8:1]", nullopt, "/"},
        {"http://[1:2:3:4:5:6:7::]", "[1:2:3:4:5:6:7:0]", nullopt, "/"},
        {"http://0x7f.1/", "127.0.0.1", nullopt, "/"},
        {"http://2130706433", "127.0.0.1", nullopt, "/"},
        {"http://%65xample.org", "example.org", nullopt, "/"},
        {"http:\\\\host\\a\\..\\b", "host", nullopt, "/b"},
        {"http://host/a/./b/../c", "host", nullopt, "/a/c"},
        {"socks5://Host:1080", "Host", 1080, ""},
        {"mailto:someone", nullopt, nullopt, "someone"},
    };
    for (const auto& c : cases) {
        auto url = parse_url(c.text);
        ASSERT_TRUE(url) << c.text;
        EXPECT_EQ(url->host, c.host) << c.text;
        EXPECT_EQ(url->port, c.port) << c.text;
        EXPECT_EQ(url->path, c.path) << c.text;
    }
    for (const char* bad : {"", "no scheme", "http://", "http://[1:2:3:4:5:6:7:8:9]", "http://1::2::3",
                            "http://[1::2:3:4:5:6:7:8]", "http://1.2.3.4.5", "http://0x100000000"})
        EXPECT_EQ(parse_url(bad), nullopt) << bad;
}

TEST(ParseUrl, DefaultPortsFollowTheScheme) {
    EXPECT_EQ(parse_url("http://h")->port_or_default(), 80);
    EXPECT_EQ(parse_url("wss://h")->port_or_default(), 443);
    EXPECT_EQ(parse_url("ftp://h")->port_or_default(), 21);
    EXPECT_EQ(parse_url("socks5://h")->port_or_default(), nullopt);
    EXPECT_EQ(parse_url("http://h:443")->port_or_default(), 443);
}

}  // namespace
