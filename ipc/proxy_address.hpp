#pragma once
// Proxy addresses as the user types them, and the small address parser they and the site rules share.
//
// The parser follows the WHATWG URL rules for the parts these callers look at (scheme, user information,
// host, port, path, query, fragment). Hosts are ASCII-lowered and checked; IPv4 and IPv6 literals are
// normalised. International domain names are kept as typed in UTF-8 rather than converted to punycode.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kzo::ipc {

struct ParsedUrl {
    std::string scheme;    // lower case
    std::string username;  // as written (still percent-encoded)
    std::optional<std::string> password;
    std::optional<std::string> host;    // none for addresses without an authority; IPv6 in brackets
    std::optional<std::uint16_t> port;  // none when absent or equal to the scheme's default
    std::string path;                   // dot segments resolved; "/" at least for special schemes
    std::optional<std::string> query;
    std::optional<std::string> fragment;

    // The port, or the scheme's default when none was given.
    std::optional<std::uint16_t> port_or_default() const;
};

// 80 for http and ws, 443 for https and wss, 21 for ftp; none for any other scheme.
std::optional<std::uint16_t> default_port(std::string_view scheme);

// None when the text is no absolute address.
std::optional<ParsedUrl> parse_url(std::string_view text);

// The accepted proxy address, normalised only by trimming, dropping trailing "/" and adding "http://" when
// no scheme is written; none when the text is empty or not a proxy address. Addresses that carry a user
// name are refused (the login lives in fields of its own), and so are texts holding a line break, a NUL or
// any other control character.
std::optional<std::string> parse_proxy_url(std::string_view text);

// A proxy address that may carry its login in front of the host (as the torrent session is given it).
struct ProxyAddress {
    std::string address;  // what parse_proxy_url would give for the address without its login
    std::string scheme;   // lower case
    std::string host;     // as parsed
    std::optional<std::uint16_t> port;
    std::string user;      // percent-decoded
    std::string password;  // percent-decoded

    bool has_login() const { return !user.empty(); }
};

// The same checks as parse_proxy_url, but a login in the address is taken apart instead of refused.
std::optional<ProxyAddress> parse_proxy_address(std::string_view text);

}  // namespace kzo::ipc
