#pragma once
// How the user wants host names turned into addresses: the system's resolver or chosen servers asked over
// TCP, TLS or HTTPS (never UDP), the five provider presets, the local-name rule and the lookup failure.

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

enum class DnsWay { Plain, Tls, Https };

struct DnsChoice {
    std::variant<SystemDns, PlainDns, TlsDns, HttpsDns> kind;
    std::string label;      // names the choice in failure texts; empty for the system's DNS
    bool fallback = false;  // ask the system's DNS when the chosen servers fail (not for "no such name")

    bool is_system() const { return std::holds_alternative<SystemDns>(kind); }
    bool operator==(const DnsChoice&) const = default;
};

DnsChoice dns_preset(const DnsProvider& provider, DnsWay way, std::string_view nextdns_id, bool fallback,
                     std::string label);

// Server addresses as typed: split at blanks, commas, semicolons, tabs and line ends; each item is
// "ip:port", "[ipv6]:port", or a bare address on `default_port`. Fails with the first item that is none.
std::expected<std::vector<TcpEndpoint>, std::string> parse_server_list(std::string_view text,
                                                                       std::uint16_t default_port);

// Single-label names and names under localhost, local, lan, home.arpa or internal (compared byte for byte)
// stay with the system's DNS.
bool is_local_name(std::string_view host);

inline constexpr std::string_view kSystemDnsLabel = "the system's DNS";

enum class LookupErrorKind { NoSuchName, Failed, Setup, Adapter };

struct LookupError {
    LookupErrorKind kind = LookupErrorKind::Failed;
    std::string server;
    std::string name;
    std::string reason;
    std::optional<AdapterError> adapter;  // kind Adapter

    static LookupError no_such_name(std::string server, std::string name) {
        return {LookupErrorKind::NoSuchName, std::move(server), std::move(name), {}, {}};
    }
    static LookupError failed(std::string server, std::string name, std::string reason) {
        return {LookupErrorKind::Failed, std::move(server), std::move(name), std::move(reason), {}};
    }
    static LookupError setup(std::string server, std::string reason) {
        return {LookupErrorKind::Setup, std::move(server), {}, std::move(reason), {}};
    }
    static LookupError from_adapter(AdapterError error) {
        return {LookupErrorKind::Adapter, {}, {}, {}, std::move(error)};
    }

    bool operator==(const LookupError&) const = default;
};

// The English display text the engine logs.
std::string to_text(const LookupError& error);
// The same in the interface language, for the window (the DNS test, failure notices). Kind Adapter gives
// the adapter's English text; the window shows those through the adapter failure texts.
std::string lookup_error_user_text(const LookupError& error);

}  // namespace kzo::net
