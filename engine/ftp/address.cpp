/*
 * Turns an ftp, ftps or ftpes URL into the server, port, login and path of a transfer, or into the
 * reason it is refused. parse_ftp_address decodes the parts first and then checks them for line
 * breaks and NUL. ftp_address_for_request builds on it and lets a Basic Authorization header
 * replace the login, which is then checked again.
 */
#include "engine/ftp/address.hpp"

#include "engine/net/addresses/url_parse.hpp"
#include "engine/net/http/cookie_jar.hpp"
#include "engine/net/http/request.hpp"
#include "platform/secrets/seal.hpp"
#include "platform/text/text.hpp"

namespace kzo::ftp {

namespace {

// URLs bracket an IPv6 host: "[::1]" becomes "::1".
std::string without_brackets(std::string host) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host.pop_back();
        host.erase(host.begin());
    }
    return host;
}

// RFC 1738's transfer-type suffix; we always transfer in binary.
std::string without_type_suffix(std::string path) {
    const auto at = path.rfind(";type=");
    // Six characters and one letter make 7, so the suffix must end the path: in "/a;type=I" it
    // starts at 2 and the size is 9.
    if (at != std::string::npos && path.size() == at + 7) {
        // Setting bit 0x20 lowers an ASCII letter, so "I" counts as "i".
        const char t = static_cast<char>(path[at + 6] | 0x20);
        if (t == 'a' || t == 'i' || t == 'd') path.resize(at);
    }
    return path;
}

}  // namespace

bool is_safe_ftp_argument(std::string_view text) {
    // The length 3 keeps the NUL in the set. FTP commands end at a line break, so one inside a
    // value could start another command.
    return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

net::TransportError line_break_refusal() {
    return net::TransportError(net::refused_reply(net::NetReasonKind::LineBreak));
}

net::TransportError address_refusal(net::NetReason reason) {
    return net::TransportError(net::reason_failure(net::NetKind::Connect, std::move(reason)));
}

std::expected<FtpAddress, net::NetReason> parse_ftp_address(std::string_view text) {
    // The raw text is checked too: a decoded "%0d%0a" and a literal one are the same attack.
    auto parsed = net::parse_url(text);
    if (!parsed) return std::unexpected(net::NetReason{net::NetReasonKind::AddressUnreadable});
    FtpAddress out;
    if (parsed->scheme == "ftp") {
        out.kind = FtpKind::Ftp;
    } else if (parsed->scheme == "ftps") {
        out.kind = FtpKind::Ftps;
        out.port = 990;
    } else if (parsed->scheme == "ftpes") {
        out.kind = FtpKind::Ftpes;
    } else {
        return std::unexpected(net::NetReason{net::NetReasonKind::NotFtpAddress, parsed->scheme});
    }
    if (!parsed->host || parsed->host->empty())
        return std::unexpected(net::NetReason{net::NetReasonKind::NoServer});
    out.server = without_brackets(*parsed->host);
    // Comes after the scheme's branch, so a written port wins over 990.
    if (parsed->port) out.port = *parsed->port;
    // Without a user name, a password in the URL is ignored too.
    if (!parsed->username.empty()) {
        out.user = platform::percent_decoded(parsed->username);
        out.password = platform::percent_decoded(parsed->password.value_or(""));
    }
    out.path = without_type_suffix(
        platform::percent_decoded(parsed->path.empty() ? std::string("/") : parsed->path));
    // Cutting the suffix can leave nothing.
    if (out.path.empty()) out.path.assign(1, '/');
    for (const std::string* field : {&out.server, &out.user, &out.password, &out.path}) {
        if (!is_safe_ftp_argument(*field))
            return std::unexpected(net::NetReason{net::NetReasonKind::LineBreak});
    }
    return out;
}

std::expected<FtpAddress, net::TransportError> ftp_address_for_request(std::string_view address,
                                                                       const net::HeaderPairs& headers) {
    auto parsed = parse_ftp_address(address);
    if (!parsed) return std::unexpected(address_refusal(std::move(parsed.error())));
    if (const auto value = net::header_value(headers, "Authorization")) {
        const auto trimmed = platform::trim_ascii_whitespace(*value);
        // "basic " has six characters, and credentials must follow.
        if (trimmed.size() > 6 && platform::equal_ignoring_ascii_case(trimmed.substr(0, 6), "basic ")) {
            if (const auto decoded =
                    platform::base64_decode(platform::trim_ascii_whitespace(trimmed.substr(6)))) {
                // The first colon splits, so "u:a:b" gives the password "a:b". Without a colon,
                // the URL's login stays.
                const auto colon = decoded->find(':');
                if (colon != std::string::npos) {
                    parsed->user = decoded->substr(0, colon);
                    parsed->password = decoded->substr(colon + 1);
                }
            }
        }
    }
    if (!is_safe_ftp_argument(parsed->user) || !is_safe_ftp_argument(parsed->password)) {
        return std::unexpected(line_break_refusal());
    }
    return *parsed;
}

}  // namespace kzo::ftp
