#include "engine/net/proxy/proxy_binding.hpp"

#include <gtest/gtest.h>

namespace kzo::net {
namespace {

AdapterBinding bound_v4() {
    BoundAdapter adapter;
    adapter.label = "eth9";
    adapter.name = "eth9";
    adapter.index = 99;
    adapter.ipv4 = asio::ip::make_address_v4("192.0.2.7");
    return AdapterBinding::bound(adapter);
}

TEST(ProxyBinding, ProxiesOnThisComputerPassAndAreMarked) {
    for (const std::string_view proxy :
         {"http://127.0.0.1:3128", "socks5://[::1]:1080", "LocalHost:8080", "http://a.localhost:1"}) {
        bool here = false;
        EXPECT_EQ(check_proxy_against_binding(proxy, AdapterBinding::named("gone0"), true, here),
                  std::nullopt)
            << proxy;
        EXPECT_TRUE(here) << proxy;
        bool unmarked = false;
        EXPECT_EQ(check_proxy_against_binding(proxy, AdapterBinding::named("gone0"), false, unmarked),
                  std::nullopt);
        EXPECT_FALSE(unmarked);
    }
}

TEST(ProxyBinding, IpProxiesMeetTheBinding) {
    bool here = false;
    EXPECT_EQ(check_proxy_against_binding("http://198.51.100.1:3128", AdapterBinding::none(), true, here),
              std::nullopt);
    EXPECT_EQ(check_proxy_against_binding("http://198.51.100.1:3128", bound_v4(), true, here), std::nullopt);
    // A binding that has no IPv6 address cannot reach an IPv6 proxy.
    const auto family = check_proxy_against_binding("http://[2001:db8::1]:3128", bound_v4(), true, here);
    ASSERT_TRUE(family);
    EXPECT_EQ(family->kind, AdapterErrorKind::Family);
    // A chosen adapter that is not connected refuses every address.
    const auto down =
        check_proxy_against_binding("socks5://198.51.100.1", AdapterBinding::named("gone0"), true, here);
    ASSERT_TRUE(down);
    EXPECT_EQ(down->kind, AdapterErrorKind::Down);
    EXPECT_FALSE(here);
}

TEST(ProxyBinding, HostNamesAndUnreadableTextsPassHere) {
    bool here = false;
    EXPECT_EQ(
        check_proxy_against_binding("http://proxy.example:3128", AdapterBinding::named("gone0"), true, here),
        std::nullopt);
    EXPECT_EQ(check_proxy_against_binding("ftp://nonsense", AdapterBinding::named("gone0"), true, here),
              std::nullopt);
    EXPECT_FALSE(here);
}

}  // namespace
}  // namespace kzo::net
