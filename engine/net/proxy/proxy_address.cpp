/*
 * Reads proxy and request addresses from text and writes proxies back as text or as an
 * authorization value. Both readers cut the text with split_absolute and then take login, host and
 * port from split_authority. The proxy reader is strict about the scheme and path and fills in a
 * port; the request reader takes other schemes too and leaves a missing port open. The pieces in
 * between are partly views, so the text they came from must outlive them.
 */
#include "engine/net/proxy/proxy_address.hpp"

#include <array>
#include <charconv>

#include "platform/secrets/seal.hpp"
#include "platform/text/percent.hpp"
#include "platform/text/text.hpp"

namespace kzo::net {
namespace {

bool is_scheme_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '-' || c == '.';
}

std::optional<std::uint16_t> usual_port(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws") return 80;
    if (scheme == "https" || scheme == "wss") return 443;
    if (scheme == "ftp") return 21;
    if (scheme.starts_with("socks")) return 1080;
    return std::nullopt;
}

// The login is still percent-encoded and points into the source text. The host is a lower-case
// copy without brackets, and port is none when it was absent or empty.
struct Authority {
    std::string_view userinfo;
    bool has_userinfo = false;
    std::string host;
    std::optional<std::uint16_t> port;
};

// "user:pass@host:port"; the error is a reason.
std::expected<Authority, std::string> split_authority(std::string_view text) {
    Authority out;
    // The last '@' ends the login, so an unencoded one in a password is accepted:
    // "ann:p@ss@proxy:8080" gives "ann:p@ss" and the host proxy.
    if (const auto at = text.rfind('@'); at != std::string_view::npos) {
        out.userinfo = text.substr(0, at);
        out.has_userinfo = true;
        text.remove_prefix(at + 1);
    }
    std::string_view host;
    std::string_view port;
    if (text.starts_with('[')) {
        const auto close = text.find(']');
        if (close == std::string_view::npos) return std::unexpected("unclosed IPv6 address");
        // The brackets are dropped here and put back by host_for_url: "[::1]:8080" gives host
        // "::1" and port "8080".
        host = text.substr(1, close - 1);
        const auto after = text.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return std::unexpected("text after the IPv6 address");
            port = after.substr(1);
        }
        if (host.empty()) return std::unexpected("empty host");
    } else {
        const auto colon = text.rfind(':');
        host = text.substr(0, colon);
        if (colon != std::string_view::npos) port = text.substr(colon + 1);
        // A colon left in the host means an IPv6 address without brackets, where the port cannot
        // be told apart. "::1" splits into ":" and "1" and is refused.
        if (host.find(':') != std::string_view::npos) return std::unexpected("bad port");
    }
    if (host.empty()) return std::unexpected("no host");
    // Refuses spaces, control characters and address delimiters. Bytes above 0x7f pass, so a host
    // in UTF-8 is not turned away.
    for (const char c : host) {
        const auto b = static_cast<unsigned char>(c);
        if (b <= ' ' || c == '/' || c == '\\' || c == '?' || c == '#' || c == '@' || b == 0x7f) {
            return std::unexpected("bad character in the host");
        }
    }
    out.host = platform::to_ascii_lower(host);
    // "proxy:" counts as having no port, so the scheme's usual one applies later.
    if (!port.empty()) {
        unsigned value = 0;
        const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
        // The digits must reach the end of the text: "80a" and "65536" are both refused, while 0
        // is accepted.
        if (ec != std::errc{} || end != port.data() + port.size() || value > 65535) {
            return std::unexpected("bad port");
        }
        out.port = static_cast<std::uint16_t>(value);
    }
    return out;
}

// scheme is a lower-case copy; authority and rest point into the text given to split_absolute.
struct Split {
    std::string scheme;
    std::string_view authority;
    std::string_view rest;
};

// "scheme://authority/rest"; none when the text has no "scheme://".
std::optional<Split> split_absolute(std::string_view text) {
    const auto sep = text.find("://");
    if (sep == std::string_view::npos || sep == 0) return std::nullopt;
    const auto scheme = text.substr(0, sep);
    if (!((scheme[0] >= 'a' && scheme[0] <= 'z') || (scheme[0] >= 'A' && scheme[0] <= 'Z'))) {
        return std::nullopt;
    }
    for (const char c : scheme) {
        if (!is_scheme_char(c)) return std::nullopt;
    }
    Split out;
    out.scheme = platform::to_ascii_lower(scheme);
    auto after = text.substr(sep + 3);
    const auto end = after.find_first_of("/?#");
    out.authority = after.substr(0, end);
    out.rest = end == std::string_view::npos ? std::string_view{} : after.substr(end);
    return out;
}

std::string_view trim_ascii(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

std::string host_for_url(std::string_view host) {
    // split_authority lets a colon into a host only from brackets, so a colon marks an IPv6
    // address.
    if (host.find(':') != std::string_view::npos) return "[" + std::string(host) + "]";
    return std::string(host);
}

}  // namespace

std::string_view proxy_scheme_name(ProxyScheme scheme) {
    switch (scheme) {
        case ProxyScheme::Http:
            return "http";
        case ProxyScheme::Https:
            return "https";
        case ProxyScheme::Socks4:
            return "socks4";
        case ProxyScheme::Socks4a:
            return "socks4a";
        case ProxyScheme::Socks5:
            return "socks5";
        case ProxyScheme::Socks5h:
            return "socks5h";
    }
    return "http";
}

bool is_socks(ProxyScheme scheme) {
    // Defined by exclusion, so a scheme added to the enum counts as SOCKS unless it is named here.
    return scheme != ProxyScheme::Http && scheme != ProxyScheme::Https;
}

bool proxy_resolves_names(ProxyScheme scheme) {
    return scheme == ProxyScheme::Socks4a || scheme == ProxyScheme::Socks5h;
}

std::expected<ProxyEndpoint, std::string> read_proxy_address(std::string_view text) {
    text = trim_ascii(text);
    if (text.empty()) return std::unexpected("empty proxy address");
    // Declared outside the branch because split keeps views into it for the rest of the function.
    std::string with_scheme;
    auto split = split_absolute(text);
    if (!split) {
        with_scheme = "http://" + std::string(text);
        split = split_absolute(with_scheme);
        if (!split) return std::unexpected("not a proxy address");
    }
    static constexpr std::array<ProxyScheme, 6> kSchemes{ProxyScheme::Http,   ProxyScheme::Https,
                                                         ProxyScheme::Socks4, ProxyScheme::Socks4a,
                                                         ProxyScheme::Socks5, ProxyScheme::Socks5h};
    std::optional<ProxyScheme> scheme;
    for (const auto candidate : kSchemes) {
        if (split->scheme == proxy_scheme_name(candidate)) scheme = candidate;
    }
    if (!scheme) return std::unexpected("unsupported proxy scheme \"" + split->scheme + "\"");
    if (!split->rest.empty() && split->rest != "/") return std::unexpected("a proxy address has no path");
    auto authority = split_authority(split->authority);
    if (!authority) return std::unexpected(authority.error());
    ProxyEndpoint out;
    out.scheme = *scheme;
    out.host = std::move(authority->host);
    // The dereference relies on each scheme in kSchemes having a usual port. A scheme added there
    // needs one in usual_port as well.
    out.port = authority->port.value_or(*usual_port(split->scheme));
    if (authority->has_userinfo) {
        // Split at the first colon and before decoding, so a password may contain colons and a
        // user name may carry one as %3A. Without a colon only the user is set.
        const auto colon = authority->userinfo.find(':');
        out.user = platform::percent_decoded(authority->userinfo.substr(0, colon));
        if (colon != std::string_view::npos)
            out.password = platform::percent_decoded(authority->userinfo.substr(colon + 1));
    }
    return out;
}

// Leaves the login out, so a password does not end up where this text is shown.
std::string proxy_display_text(const ProxyEndpoint& proxy) {
    return std::string(proxy_scheme_name(proxy.scheme)) + "://" + host_for_url(proxy.host) + ":" +
           std::to_string(proxy.port);
}

std::string proxy_transport_text(const ProxyEndpoint& proxy) {
    std::string login;
    if (proxy.user)
        login =
            platform::percent_encoded(*proxy.user) + ":" + platform::percent_encoded(proxy.password) + "@";
    return std::string(proxy_scheme_name(proxy.scheme)) + "://" + login + host_for_url(proxy.host) + ":" +
           std::to_string(proxy.port);
}

// Uses the decoded user and password, joined by a colon. None without a user, even if a password
// is set.
std::optional<std::string> proxy_authorization(const ProxyEndpoint& proxy) {
    if (!proxy.user) return std::nullopt;
    return "Basic " + platform::base64_encode(*proxy.user + ":" + proxy.password);
}

// A port written in the address wins; 0 stands for a scheme without a known port.
std::uint16_t RequestAddress::port_or_default() const {
    return port.value_or(usual_port(scheme).value_or(0));
}

std::optional<RequestAddress> read_request_address(std::string_view text) {
    const auto split = split_absolute(trim_ascii(text));
    if (!split) return std::nullopt;
    auto authority = split_authority(split->authority);
    if (!authority) return std::nullopt;
    RequestAddress out;
    out.scheme = split->scheme;
    out.host = std::move(authority->host);
    out.port = authority->port;
    out.rest = std::string(split->rest);
    return out;
}

}  // namespace kzo::net
