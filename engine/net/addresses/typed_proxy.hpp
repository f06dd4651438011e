#pragma once
// Proxy addresses as the user types them in the options, the site rules and the command line, read with the
// address parser.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kzo::net {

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

}  // namespace kzo::net
