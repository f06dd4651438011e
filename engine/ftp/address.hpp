#pragma once
// FTP addresses: the server, the login and the path one ftp, ftps or ftpes address names. Everything that
// will be sent over the control connection is checked here once, so that no field can add a command.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "engine/net/http/cookie_jar.hpp"
#include "engine/net/transport_error.hpp"

namespace kzo::ftp {

enum class FtpKind : std::uint8_t {
    Ftp,    // plain
    Ftps,   // TLS from the first byte (port 990)
    Ftpes,  // plain, then AUTH TLS
};

struct FtpAddress {
    FtpKind kind = FtpKind::Ftp;
    std::string server;  // IPv6 literals without brackets
    std::uint16_t port = 21;
    std::string user = "anonymous";
    std::string password = "anonymous@";
    std::string path = "/";  // percent-decoded

    bool operator==(const FtpAddress&) const = default;
};

// Reads an ftp, ftps or ftpes address. A missing host fails with NoServer. The login and path are
// percent-decoded and a trailing ";type=a|i|d" is dropped. A CR, LF or NUL in any field is refused.
std::expected<FtpAddress, net::NetReason> parse_ftp_address(std::string_view text);

// The connection failure for an address parse_ftp_address refused: no server was asked.
net::TransportError address_refusal(net::NetReason reason);

// The login a request carries: a Basic Authorization header wins over the address's own login. Fails with
// address_refusal when the address cannot be read, with line_break_refusal when the header's login holds a
// line break.
std::expected<FtpAddress, net::TransportError> ftp_address_for_request(std::string_view address,
                                                                       const net::HeaderPairs& headers);

// True when the text may go into a command: no CR, LF or NUL.
bool is_safe_ftp_argument(std::string_view text);

// The failure for a path that would break the command line: the program's own, with no server code.
net::TransportError line_break_refusal();

}  // namespace kzo::ftp
