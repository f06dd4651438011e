#include "engine/net/dns/dns_choice.hpp"

#include <asio/ip/tcp.hpp>

#include <array>

namespace kzo::net {

namespace {

// The providers' published addresses, DNS-over-TLS names and DNS-over-HTTPS addresses. NextDNS takes the
// user's configuration ID after its address and in front of its TLS name.
constexpr std::array<DnsProvider, 5> kProviders{{
    {"cloudflare",
     "Cloudflare",
     {"1.1.1.1", "1.0.0.1", "2606:4700:4700::1111", "2606:4700:4700::1001"},
     "cloudflare-dns.com",
     "https://cloudflare-dns.com/dns-query"},
    {"google",
     "Google",
     {"8.8.8.8", "8.8.4.4", "2001:4860:4860::8888", "2001:4860:4860::8844"},
     "dns.google",
     "https://dns.google/dns-query"},
    {"quad9",
     "Quad9",
     {"9.9.9.9", "149.112.112.112", "2620:fe::fe", "2620:fe::9"},
     "dns.quad9.net",
     "https://dns.quad9.net/dns-query"},
    {"adguard",
     "AdGuard",
     {"94.140.14.14", "94.140.15.15", "2a10:50c0::ad1:ff", "2a10:50c0::ad2:ff"},
     "dns.adguard-dns.com",
     "https://dns.adguard-dns.com/dns-query"},
    {"nextdns",
     "NextDNS",
     {"45.90.28.0", "45.90.30.0", "2a07:a8c0::", "2a07:a8c1::"},
     "dns.nextdns.io",
     "https://dns.nextdns.io"},
}};

std::string_view trim_blanks(std::string_view text) {
    while (!text.empty() &&
           (text.front() == ' ' || text.front() == '\t' || text.front() == '\n' || text.front() == '\r'))
        text.remove_prefix(1);
    while (!text.empty() &&
           (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

std::optional<asio::ip::address> read_ip(std::string_view text) {
    asio::error_code ec;
    auto address = asio::ip::make_address(std::string(text), ec);
    if (ec) return std::nullopt;
    return address;
}

std::optional<asio::ip::tcp::endpoint> read_endpoint(std::string_view item, std::uint16_t default_port) {
    std::string_view bare = item;
    if (bare.size() >= 2 && bare.front() == '[' && bare.back() == ']') bare = bare.substr(1, bare.size() - 2);
    if (auto ip = read_ip(bare)) return asio::ip::tcp::endpoint(*ip, default_port);
    std::size_t colon = item.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    std::string_view host = item.substr(0, colon);
    std::string_view port_text = item.substr(colon + 1);
    bool bracketed = host.size() >= 2 && host.front() == '[' && host.back() == ']';
    if (bracketed)
        host = host.substr(1, host.size() - 2);
    else if (host.find(':') != std::string_view::npos)
        return std::nullopt;  // an IPv6 address with a port needs brackets
    if (port_text.empty() || port_text.size() > 5) return std::nullopt;
    unsigned port = 0;
    for (char c : port_text) {
        if (c < '0' || c > '9') return std::nullopt;
        port = port * 10 + static_cast<unsigned>(c - '0');
    }
    if (port > 65535) return std::nullopt;
    auto ip = read_ip(host);
    if (!ip || (bracketed != ip->is_v6())) return std::nullopt;
    return asio::ip::tcp::endpoint(*ip, static_cast<std::uint16_t>(port));
}

bool ends_with_label(std::string_view name, std::string_view word) {
    if (name == word) return true;
    return name.size() > word.size() && name.ends_with(word) && name[name.size() - word.size() - 1] == '.';
}

}  // namespace

std::span<const DnsProvider> dns_providers() {
    return kProviders;
}

const DnsProvider* find_dns_provider(std::string_view id) {
    for (const auto& provider : kProviders)
        if (provider.id == id) return &provider;
    return nullptr;
}

DnsChoice dns_preset(const DnsProvider& provider, DnsWay way, std::string_view nextdns_id, bool fallback) {
    std::vector<asio::ip::address> addresses;
    for (std::string_view text : provider.servers)
        if (auto ip = read_ip(text)) addresses.push_back(*ip);
    std::string id(trim_blanks(nextdns_id));
    bool with_id = provider.id == "nextdns" && !id.empty();
    DnsChoice choice{SystemDns{}, DnsName::named(std::string(provider.name), way), fallback};
    auto endpoints = [&](std::uint16_t port) {
        std::vector<asio::ip::tcp::endpoint> out;
        for (const auto& a : addresses) out.emplace_back(a, port);
        return out;
    };
    switch (way) {
        case DnsWay::Plain:
            choice.kind = PlainDns{endpoints(53)};
            break;
        case DnsWay::Tls:
            choice.kind =
                TlsDns{with_id ? id + "." + std::string(provider.tls_name) : std::string(provider.tls_name),
                       endpoints(853)};
            break;
        case DnsWay::Https:
            choice.kind =
                HttpsDns{with_id ? std::string(provider.doh_url) + "/" + id : std::string(provider.doh_url),
                         addresses};
            break;
    }
    return choice;
}

std::expected<std::vector<asio::ip::tcp::endpoint>, NotAServer> parse_server_list(
    std::string_view text, std::uint16_t default_port) {
    std::vector<asio::ip::tcp::endpoint> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find_first_of(" ,;\n\t", start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view item = trim_blanks(text.substr(start, end - start));
        start = end + 1;
        if (item.empty()) continue;
        auto endpoint = read_endpoint(item, default_port);
        if (!endpoint) return std::unexpected(NotAServer{std::string(item)});
        out.push_back(*endpoint);
    }
    return out;
}

bool is_local_name(std::string_view host) {
    while (!host.empty() && host.back() == '.') host.remove_suffix(1);
    if (host.find('.') == std::string_view::npos) return true;
    for (std::string_view word : {"localhost", "local", "lan", "home.arpa", "internal"})
        if (ends_with_label(host, word)) return true;
    return false;
}

}  // namespace kzo::net
