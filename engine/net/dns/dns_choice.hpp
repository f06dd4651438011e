#pragma once
// How the user wants host names turned into addresses: the system's resolver or chosen servers asked over
// TCP, TLS or HTTPS (never UDP), the five provider presets and the local-name rule (the look-up failure is
// engine/net/addresses/lookup_error.hpp).

#include <asio/ip/address.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/net/addresses/adapter.hpp"
#include "engine/net/addresses/lookup_error.hpp"
#include "engine/net/addresses/tcp_endpoint.hpp"

namespace kzo::net {

struct DnsProvider {
    std::string_view id;
    std::string_view name;
    std::string_view servers[4];  // two IPv4, then two IPv6
    std::string_view tls_name;
    std::string_view doh_url;
};

// The five presets, in the order the options page lists them.
std::span<const DnsProvider> dns_providers();
// The preset with exactly this id, or null.
const DnsProvider* find_dns_provider(std::string_view id);

struct SystemDns {
    bool operator==(const SystemDns&) const = default;
};
struct PlainDns {
    std::vector<TcpEndpoint> servers;
    bool operator==(const PlainDns&) const = default;
};
struct TlsDns {
    std::string tls_name;
    std::vector<TcpEndpoint> servers;
    bool operator==(const TlsDns&) const = default;
};
struct HttpsDns {
    std::string url;
    std::vector<asio::ip::address> bootstrap;  // the server's own addresses, so it is never looked up
    bool operator==(const HttpsDns&) const = default;
};

struct DnsChoice {
    std::variant<SystemDns, PlainDns, TlsDns, HttpsDns> kind;
    DnsName name;           // names the choice in failure texts
    bool fallback = false;  // ask the system's DNS when the chosen servers fail (not for "no such name")

    bool is_system() const { return std::holds_alternative<SystemDns>(kind); }
    bool operator==(const DnsChoice&) const = default;
};

// Named after the provider and the way.
DnsChoice dns_preset(const DnsProvider& provider, DnsWay way, std::string_view nextdns_id, bool fallback);

// The first item of a server list that is no address, as it was typed.
struct NotAServer {
    std::string item;
    bool operator==(const NotAServer&) const = default;
};

// Server addresses as typed: split at blanks, commas, semicolons, tabs and line ends; each item is
// "ip:port", "[ipv6]:port", or a bare address on `default_port`. Fails with the first item that is none.
std::expected<std::vector<TcpEndpoint>, NotAServer> parse_server_list(std::string_view text,
                                                                      std::uint16_t default_port);

// Single-label names and names under localhost, local, lan, home.arpa or internal (compared byte for byte)
// stay with the system's DNS.
bool is_local_name(std::string_view host);

}  // namespace kzo::net
