#include "remote/guard.hpp"

#include <asio/ip/address.hpp>

#include "ipc/answers.hpp"
#include "platform/text/text.hpp"
#include "remote/certificate.hpp"

namespace kzo::remote {

namespace {

constexpr std::string_view kSuffixes[] = {"", ".local", ".lan", ".home", ".home.arpa", ".localdomain"};

// The value when every byte is visible ASCII or a tab; else none.
std::optional<std::string_view> visible(std::optional<std::string_view> value) {
    if (!value) return std::nullopt;
    for (unsigned char c : *value)
        if (c != '\t' && (c < 0x20 || c > 0x7e)) return std::nullopt;
    return value;
}

std::optional<asio::ip::address> address_in(std::string_view text) {
    std::error_code ec;
    const auto address = asio::ip::make_address(std::string(text), ec);
    if (ec) return std::nullopt;
    return address;
}

// The address without its IPv6 zone, and an IPv4 address written as IPv6 as itself.
asio::ip::address plain_address(const asio::ip::address& address) {
    if (address.is_v4()) return address;
    const auto v6 = address.to_v6();
    if (v6.is_v4_mapped()) return asio::ip::make_address_v4(asio::ip::v4_mapped, v6);
    return asio::ip::address_v6(v6.to_bytes());
}

std::size_t host_headers(const http_server::RequestHead& head) {
    std::size_t count = 0;
    for (const auto& [name, value] : head.headers)
        if (platform::equal_ignoring_ascii_case(name, "host")) ++count;
    return count;
}

bool cross_site(const http_server::RequestHead& head) {
    auto site = visible(head.header("sec-fetch-site"));
    return site && site->size() == 10 && platform::equal_ignoring_ascii_case(*site, "cross-site");
}

}  // namespace

bool is_own_address(const asio::ip::address& address, const std::vector<net::Adapter>& adapters) {
    const asio::ip::address plain = plain_address(address);
    if (plain.is_loopback()) return true;
    for (const net::Adapter& adapter : adapters) {
        for (const auto& v4 : adapter.ipv4)
            if (plain == asio::ip::address(v4)) return true;
        for (const auto& v6 : adapter.ipv6)
            if (plain == plain_address(v6)) return true;
        for (const auto& other : adapter.link_local)
            if (plain == plain_address(other)) return true;
    }
    return false;
}

bool is_local_host_name(std::string_view name, const std::vector<std::string>& hosts,
                        const AdapterList& adapters) {
    while (name.ends_with('.')) name.remove_suffix(1);
    const std::string h = platform::to_ascii_lower(name);
    std::string_view bare = h;
    while (bare.starts_with('[')) bare.remove_prefix(1);
    while (bare.ends_with(']')) bare.remove_suffix(1);
    // An address names this computer only when it is one of its own; a request for another was meant
    // for another server.
    if (auto address = address_in(bare))
        return is_own_address(*address, adapters ? adapters() : std::vector<net::Adapter>{});
    if (h == "localhost") return true;
    for (const std::string& host : hosts)
        if (host.size() == h.size() && platform::equal_ignoring_ascii_case(host, h)) return true;
    const auto computer = read_computer_name();
    if (!computer) return false;
    for (std::string_view suffix : kSuffixes)
        if (h == *computer + std::string(suffix)) return true;
    return false;
}

std::optional<std::string> origin_refusal(const http_server::RequestHead& head,
                                          const std::vector<std::string>& hosts,
                                          const std::vector<std::string>& own_extensions,
                                          const AdapterList& adapters) {
    // Two Host headers leave open which one a proxy or the browser meant.
    if (host_headers(head) > 1) return "bad-request";
    // A whole address as the target names the server itself, in place of the Host header.
    const std::optional<std::string_view> named =
        head.authority ? std::optional<std::string_view>(*head.authority) : head.header("host");
    std::string_view authority = visible(named).value_or("");
    // User details before the host name say nothing about which server is meant; a target naming another
    // server is refused for that, one naming this server is malformed all the same (no client sends it).
    const auto at = head.authority ? authority.rfind('@') : std::string_view::npos;
    if (at != std::string_view::npos) authority.remove_prefix(at + 1);
    const std::string host(authority);
    if (!is_local_host_name(host_without_port(host), hosts, adapters)) return "unknown-host";
    if (at != std::string_view::npos) return "bad-request";
    const std::string_view path = head.path.empty() ? std::string_view("/") : std::string_view(head.path);
    if (!path.starts_with("/api/")) return std::nullopt;
    if (auto origin = visible(head.header("origin"))) {
        for (const std::string& own : own_extensions)
            if (*origin == own) return std::nullopt;
        const std::string expected = "https://" + host;
        if (origin->size() != expected.size() || !platform::equal_ignoring_ascii_case(*origin, expected))
            return "other-origin";
    }
    if (cross_site(head)) return "other-origin";
    return std::nullopt;
}

unsigned refusal_status(std::string_view code) {
    if (code == "stopped") return 503;
    if (code == "bad-request") return 400;
    if (code == "unknown-host") return 421;
    return 403;
}

void add_security_headers(http_server::Response& response) {
    response.set("content-security-policy",
                 "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data:; connect-src "
                 "'self'; manifest-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'");
    response.set("x-content-type-options", "nosniff");
    response.set("x-frame-options", "DENY");
    response.set("referrer-policy", "no-referrer");
    response.set("cache-control", "no-store");
    response.set("cross-origin-opener-policy", "same-origin");
    response.set("cross-origin-resource-policy", "same-origin");
}

http_server::Response json_answer(unsigned status, std::string body) {
    http_server::Response r;
    r.status = status;
    r.headers.emplace_back("content-type", "application/json");
    r.body = std::move(body);
    return r;
}

http_server::Response api_error_answer(unsigned status, std::string_view code) {
    std::string error(code);
    for (char& c : error)
        if (c == '-') c = ' ';
    return json_answer(status, ipc::write_error_json(error, std::string(code)));
}

}  // namespace kzo::remote
