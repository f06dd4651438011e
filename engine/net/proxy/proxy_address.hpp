#pragma once
// Proxy addresses: reading the text a user, the system or a proxy script gives, and writing it back with
// its login for the transport. Also the few parts of a request address the proxy choice looks at.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace kzo::net {

enum class ProxyScheme {
    Http,
    Https,
    Socks4,   // the client resolves names
    Socks4a,  // the proxy resolves names
    Socks5,   // the client resolves names
    Socks5h,  // the proxy resolves names
};

// "http", "https", "socks4", "socks4a", "socks5", "socks5h".
std::string_view proxy_scheme_name(ProxyScheme scheme);
bool is_socks(ProxyScheme scheme);
// SOCKS 4a and 5h hand the target's name to the proxy; the others need it resolved here.
bool proxy_resolves_names(ProxyScheme scheme);

struct ProxyEndpoint {
    ProxyScheme scheme = ProxyScheme::Http;
    std::string host;  // IPv6 literals without brackets
    std::uint16_t port = 0;
    std::optional<std::string> user;
    std::string password;

    bool operator==(const ProxyEndpoint&) const = default;
};

// Reads a proxy address. A text without a scheme is read as "http://" + text; SOCKS without a port gets
// 1080, http 80 and https 443. A login written into the address is taken (percent-decoded). The error is
// an English reason for the log.
std::expected<ProxyEndpoint, std::string> read_proxy_address(std::string_view text);

// "scheme://host:port" without the login (safe for logs and user texts).
std::string proxy_display_text(const ProxyEndpoint& proxy);
// "scheme://user:password@host:port" with the login percent-encoded, the form the transport takes.
std::string proxy_transport_text(const ProxyEndpoint& proxy);
// The value of a Proxy-Authorization header ("Basic " + base64 of user:password); none without a user.
std::optional<std::string> proxy_authorization(const ProxyEndpoint& proxy);

// The parts of an absolute request address the proxy choice needs.
struct RequestAddress {
    std::string scheme;                 // lower case
    std::string host;                   // lower case; IPv6 literals without brackets
    std::optional<std::uint16_t> port;  // as written
    std::string rest;                   // path, query and fragment as written ("" when none)

    // The written port, else the scheme's usual one (0 when unknown).
    std::uint16_t port_or_default() const;
};

// None when the text is no absolute address with a host.
std::optional<RequestAddress> read_request_address(std::string_view text);

}  // namespace kzo::net
