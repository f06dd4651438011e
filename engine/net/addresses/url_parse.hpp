#pragma once
// The small address parser every reader of a typed or handed-in address shares.
//
// The parser follows the WHATWG URL rules for the parts these callers look at (scheme, user information,
// host, port, path, query, fragment). Hosts are ASCII-lowered and checked; IPv4 and IPv6 literals are
// normalised. International domain names are kept as typed in UTF-8 rather than converted to punycode.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kzo::net {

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

}  // namespace kzo::net
