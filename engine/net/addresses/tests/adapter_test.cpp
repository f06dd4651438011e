#include "engine/net/addresses/adapter.hpp"

#include <gtest/gtest.h>

#include <asio/io_context.hpp>

#include "engine/net/addresses/bound_connect.hpp"
#include "platform/runtime/runtime.hpp"

namespace kzo::net {
namespace {

asio::ip::address ip(const char* text) {
    return asio::ip::make_address(text);
}

std::vector<Adapter> sample_adapters() {
    Adapter both{"Ethernet",
                 {ip("192.0.2.10").to_v4()},
                 {ip("fd00::5").to_v6(), ip("2001:db8::5").to_v6()},
                 {ip("fe80::1")},
                 3,
                 true};
    Adapter local_only{"wifi0", {}, {}, {ip("169.254.3.4"), ip("fe80::2")}, 4, true};
    Adapter ula_only{"tun9", {}, {ip("fd12::9").to_v6()}, {}, 7, true};
    return {both, local_only, ula_only};
}

TEST(ResolveAdapter, EmptyTextChoosesNothing) {
    EXPECT_TRUE(resolve_adapter("  \t", sample_adapters()).is_none());
}

TEST(ResolveAdapter, NameIgnoresCaseAndTakesFirstAddressesSkippingUniqueLocal) {
    auto binding = resolve_adapter(" ethernet ", sample_adapters());
    ASSERT_NE(binding.as_bound(), nullptr);
    const auto& bound = *binding.as_bound();
    EXPECT_EQ(bound.label, "Ethernet");
    EXPECT_EQ(bound.name, "Ethernet");
    EXPECT_EQ(bound.index, 3u);
    EXPECT_EQ(bound.ipv4, ip("192.0.2.10").to_v4());
    EXPECT_EQ(bound.ipv6, ip("2001:db8::5").to_v6());
    EXPECT_FALSE(bound.keep_loopback);
}

TEST(ResolveAdapter, UniqueLocalIsTakenWhenThereIsNothingElse) {
    auto binding = resolve_adapter("TUN9", sample_adapters());
    ASSERT_NE(binding.as_bound(), nullptr);
    EXPECT_FALSE(binding.as_bound()->ipv4);
    EXPECT_EQ(binding.as_bound()->ipv6, ip("fd12::9").to_v6());
}

TEST(ResolveAdapter, AddressChoosesOnlyThatAddress) {
    struct Case {
        const char* text;
        const char* label;
        bool v4;
    };
    for (const Case& c : {Case{"192.0.2.10", "Ethernet (192.0.2.10)", true},
                          Case{"2001:db8::5", "Ethernet (2001:db8::5)", false},
                          Case{"fe80::1", "Ethernet (fe80::1)", false}}) {
        SCOPED_TRACE(c.text);
        auto binding = resolve_adapter(c.text, sample_adapters());
        ASSERT_NE(binding.as_bound(), nullptr);
        EXPECT_EQ(binding.as_bound()->label, c.label);
        EXPECT_EQ(binding.as_bound()->ipv4.has_value(), c.v4);
        EXPECT_EQ(binding.as_bound()->ipv6.has_value(), !c.v4);
    }
}

TEST(ResolveAdapter, UnknownOrAddresslessAdapterIsNamed) {
    for (const char* text : {"wlan7", "wifi0", "203.0.113.1"}) {
        SCOPED_TRACE(text);
        auto binding = resolve_adapter(text, sample_adapters());
        ASSERT_NE(binding.as_named(), nullptr);
        EXPECT_EQ(binding.as_named()->name, text);
    }
}

TEST(AdapterBindingRule, FamilyLoopbackAndNamedCases) {
    auto by_name = resolve_adapter("Ethernet", sample_adapters());
    auto by_v6 = resolve_adapter("2001:db8::5", sample_adapters());
    auto named = AdapterBinding::named("wlan7");
    struct Case {
        const AdapterBinding* binding;
        const char* destination;
        std::optional<AdapterErrorKind> error;
    };
    AdapterBinding none;
    for (const Case& c : {
             Case{&none, "2001:db8::1", std::nullopt},
             Case{&by_name, "198.51.100.1", std::nullopt},
             Case{&by_name, "2001:db8::1", AdapterErrorKind::Family},  // one family per binding
             Case{&by_v6, "2001:db8::1", std::nullopt},
             Case{&by_v6, "198.51.100.1", AdapterErrorKind::Family},
             Case{&by_v6, "127.0.0.1", std::nullopt},  // this computer is not bound
             Case{&by_name, "::1", std::nullopt},
             Case{&named, "127.0.0.1", AdapterErrorKind::Down},
         }) {
        SCOPED_TRACE(c.destination);
        auto result = adapter_binding_for_ip(*c.binding, ip(c.destination));
        if (!c.error) {
            EXPECT_TRUE(result.has_value());
        } else {
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(result.error().kind, *c.error);
        }
    }
}

TEST(AdapterBindingRule, KeepLoopbackChecksThisComputerToo) {
    BoundAdapter bound{"eth", "eth", 2, ip("192.0.2.1").to_v4(), std::nullopt, true};
    auto result = adapter_binding_for_ip(AdapterBinding::bound(bound), ip("::1"));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, AdapterErrorKind::Family);
}

TEST(AdapterBindingRule, HostNamesPassUnlessTheAdapterIsDown) {
    auto by_name = resolve_adapter("Ethernet", sample_adapters());
    EXPECT_TRUE(adapter_binding_for_host(by_name, "example.org").has_value());
    EXPECT_FALSE(adapter_binding_for_host(by_name, "[2001:db8::1]").has_value());
    auto down = adapter_binding_for_host(AdapterBinding::named("wlan7"), "example.org");
    ASSERT_FALSE(down.has_value());
    EXPECT_EQ(to_text(down.error()), "the network adapter wlan7 is not connected");
}

TEST(AdapterError, Texts) {
    EXPECT_EQ(to_text(AdapterError::family(ip("2001:db8::1"), "eth0")),
              "2001:db8::1 can't be reached through eth0: it has no address of that kind (IPv4 or IPv6)");
    EXPECT_EQ(to_text(AdapterError::unbound("eth0")),
              "a server on this computer sent the download elsewhere, which would not go through eth0");
    EXPECT_EQ(to_text(AdapterError::not_supported("eth0", "torrents")),
              "torrents, can't go through a chosen network adapter (eth0) yet");
}

TEST(ClientBinding, WhatABuilderApplies) {
    auto both = resolve_adapter("Ethernet", sample_adapters());
    auto applied = client_binding(both, false);
    ASSERT_TRUE(applied.has_value());
    ASSERT_TRUE(applied->has_value());
    EXPECT_EQ((*applied)->local_address, ip("192.0.2.10"));  // one family: IPv4 first
    EXPECT_EQ((*applied)->device, "Ethernet");
    EXPECT_EQ(client_binding(resolve_adapter("tun9", sample_adapters()), false).value()->local_address,
              ip("fd12::9"));
    EXPECT_FALSE(client_binding(both, true).value().has_value());
    EXPECT_FALSE(client_binding(AdapterBinding::none(), false).value().has_value());
    auto down = client_binding(AdapterBinding::named("wlan7"), true);
    ASSERT_FALSE(down.has_value());
    EXPECT_EQ(down.error().kind, AdapterErrorKind::Down);
}

TEST(ListAdapters, NeverListsLoopback) {
    for (const auto& adapter : list_adapters()) {
        EXPECT_NE(adapter.name, "lo");
        for (const auto& a : adapter.ipv4) EXPECT_FALSE(a.is_loopback() || a.is_unspecified());
        for (const auto& a : adapter.ipv6)
            EXPECT_FALSE(a.is_loopback() || a.is_unspecified() || a.is_link_local());
    }
}

struct Connected {
    asio::ip::tcp::endpoint local;
    asio::ip::tcp::endpoint remote;
};

// The socket belongs to the runtime, so only its ends leave this helper.
platform::IoResult<Connected> connect_now(const AdapterBinding& binding, const asio::ip::tcp::endpoint& to) {
    platform::Runtime rt("t-net", 0);
    auto socket = rt.run_on_this_thread(connect_bound(binding, to)).value();
    if (!socket) return std::unexpected(socket.error());
    return Connected{socket->local_endpoint(), socket->remote_endpoint()};
}

TEST(ConnectBound, RefusedFamilyFailsBeforeAnyTraffic) {
    auto binding = resolve_adapter("Ethernet", sample_adapters());
    auto result = connect_now(binding, {ip("2001:db8::1"), 80});
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().os_code, ENETUNREACH);
    EXPECT_NE(result.error().text.find("can't be reached through Ethernet"), std::string::npos);
}

TEST(ConnectBound, LoopbackIsNotBoundEvenThroughAnAdapter) {
    asio::io_context io;
    asio::ip::tcp::acceptor acceptor(io, {ip("127.0.0.1"), 0});
    auto binding = resolve_adapter("Ethernet", sample_adapters());  // an address this computer lacks
    auto result = connect_now(binding, acceptor.local_endpoint());
    ASSERT_TRUE(result.has_value()) << result.error().text;
    EXPECT_EQ(result->remote, acceptor.local_endpoint());
}

}  // namespace
}  // namespace kzo::net
