/*
 * Checks how listen addresses are chosen, how they are shown as URLs, and what a plain HTTP
 * request gets on the HTTPS port. Adapters, endpoints and request texts are made by hand, so the
 * expected values do not depend on the network of the machine that runs the tests.
 */
#include <gtest/gtest.h>

#include "remote/http_server/plain_http.hpp"
#include "remote/listener.hpp"
#include "remote/remote_server.hpp"

namespace kzo::remote {
namespace {

// The asio parsers used here throw on malformed text, so a mistyped address in a table fails the
// test instead of dropping out of the list.
net::Adapter adapter(std::string name, std::vector<std::string> v4, std::vector<std::string> v6) {
    net::Adapter a;
    a.name = std::move(name);
    for (const auto& t : v4) a.ipv4.push_back(asio::ip::make_address_v4(t));
    for (const auto& t : v6) a.ipv6.push_back(asio::ip::make_address_v6(t));
    return a;
}

std::vector<std::string> texts(const std::vector<asio::ip::address>& addresses) {
    std::vector<std::string> out;
    for (const auto& a : addresses) out.push_back(a.to_string());
    return out;
}

TEST(Addresses, ChoiceAndOrder) {
    // fd00::7 sits on both adapters, to show that it is listed once.
    const std::vector<net::Adapter> adapters{
        adapter("eth0", {"192.168.1.20", "203.0.113.9"}, {"fd00::7"}),
        adapter("Wlan0", {"10.0.0.5", "203.0.113.7"}, {"fd00::7", "2001:db8::1"})};
    struct Case {
        std::string listen;
        std::vector<std::string> chosen;
    } cases[] = {{"", {"10.0.0.5", "192.168.1.20", "fd00::7"}},
                 {"  ", {"10.0.0.5", "192.168.1.20", "fd00::7"}},
                 {"0.0.0.0", {}},
                 {"[::]", {}},
                 {"127.0.0.1", {"127.0.0.1"}},
                 {"[::1]", {"::1"}},
                 {"203.0.113.7", {"203.0.113.7"}},
                 {"198.51.100.1", {}},
                 {"WLAN0", {"10.0.0.5", "203.0.113.7", "2001:db8::1", "fd00::7"}},
                 {"nope", {}}};
    for (const Case& c : cases)
        EXPECT_EQ(texts(choose_listen_addresses(c.listen, adapters)), c.chosen) << c.listen;
}

TEST(Addresses, UrlsByPriority) {
    using asio::ip::tcp;
    auto at = [](const char* a) { return tcp::endpoint(asio::ip::make_address(a), 8463); };
    // The order is by kind of address, not by input: 192.168 goes ahead of 10.
    EXPECT_EQ(remote_urls({at("10.0.0.5"), at("192.168.1.20")}),
              (std::vector<std::string>{"https://192.168.1.20:8463/", "https://10.0.0.5:8463/"}));
    // Here a private IPv4 address leads, then the public one, then the private IPv6 one in
    // brackets, with loopback last.
    EXPECT_EQ(remote_urls({at("127.0.0.1"), at("fd00::1"), at("172.16.0.2"), at("8.8.8.8")}),
              (std::vector<std::string>{"https://172.16.0.2:8463/", "https://8.8.8.8:8463/",
                                        "https://[fd00::1]:8463/", "https://127.0.0.1:8463/"}));
    EXPECT_EQ(endpoint_list_text({at("10.0.0.5"), at("fd00::1")}), "[10.0.0.5:8463, [fd00::1]:8463]");
}

TEST(Addresses, PlainHttpAnswers) {
    // The callback gets the host without its port, and an IPv6 host still in its brackets; a name
    // it does not know is refused.
    auto local = [](std::string_view name) {
        return name == "192.168.1.20" || name == "[fe80::5]" || name == "localhost";
    };
    // The redirect goes to the root: the path and query of `/list?x=1` are dropped.
    EXPECT_EQ(
        http_server::plain_http_answer("GET /list?x=1 HTTP/1.1\r\nHost: 192.168.1.20:8463\r\n\r\n", 8463,
                                       local),
        "HTTP/1.1 301 Moved Permanently\r\nLocation: https://192.168.1.20:8463/\r\nContent-Length: 0\r\n"
        "Connection: close\r\n\r\n");
    EXPECT_EQ(http_server::plain_http_answer("GET / HTTP/1.1\r\nhost:  [fe80::5]:8463\r\n\r\n", 8463, local),
              "HTTP/1.1 301 Moved Permanently\r\nLocation: https://[fe80::5]:8463/\r\nContent-Length: 0\r\n"
              "Connection: close\r\n\r\n");
    const std::string refusal = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    EXPECT_EQ(refusal.size(), 66u);
    EXPECT_EQ(http_server::plain_http_answer("GET / HTTP/1.1\r\n\r\n", 8463, local), refusal);
    EXPECT_EQ(http_server::plain_http_answer("GET / HTTP/1.1\r\nHost: evil.example\r\n\r\n", 8463, local),
              refusal);
    EXPECT_EQ(
        http_server::plain_http_answer("GET / HTTP/1.1\r\nHost: localhost\r\nHost: evil\r\n\r\n", 1, local)
            .substr(0, 50),
        "HTTP/1.1 301 Moved Permanently\r\nLocation: https://");
}

}  // namespace
}  // namespace kzo::remote
