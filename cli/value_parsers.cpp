/*
 * Turns command-line texts into typed values: proxies, DNS choices, video heights, checksums,
 * addresses and numbers. Each parser returns either the value or a Refusal, a translated sentence
 * that says what was wrong. The number parsers build on each other: parse_count_arg reads the
 * digits, and the height and range parsers add their limits. Addresses go through net::parse_url,
 * and when that fails url_failure_reason goes over the same text again to find a reason to show.
 * Apart from the proxy password, which comes from an environment variable, the results depend on
 * the arguments and, for refusals, on the language.
 */
#include "cli/value_parsers.hpp"

#include <arpa/inet.h>

#include <fmt/format.h>
#include <array>
#include <cstdlib>

#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "platform/text/text.hpp"

namespace kzo::cli {
namespace {

using platform::equal_ignoring_ascii_case;
using platform::to_ascii_lower;
using platform::trim_unicode_space;

constexpr std::array<std::string_view, 6> kProxySchemes = {"http",    "https",  "socks5",
                                                           "socks5h", "socks4", "socks4a"};

// `key` is compared with the typed name and stored in the choice; `shown` is the spelling used in
// labels and refusals.
struct Provider {
    std::string_view key;
    std::string_view shown;
};
// Keys must be in lower case and without a hyphen: parse_dns_arg lowers the typed name and cuts it
// at the first hyphen.
constexpr std::array<Provider, 5> kDnsProviders = {{
    {"cloudflare", "Cloudflare"},
    {"google", "Google"},
    {"quad9", "Quad9"},
    {"adguard", "AdGuard"},
    {"nextdns", "NextDNS"},
}};

// A refusal in the user's language; the values stay as given.
Refusal refuse(std::string_view text, std::initializer_list<i18n::NamedValue> values = {}) {
    // The template is translated before the values go in, so the text with its {names} is the
    // lookup key.
    return i18n::format_named(i18n::translate(text), values);
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Why the address parser refused a text, in the URL Standard's words.
std::string url_failure_reason(std::string_view text) {
    std::size_t colon = text.find(':');
    bool has_scheme = colon != std::string_view::npos && colon > 0;
    for (std::size_t i = 0; has_scheme && i < colon; ++i) {
        char c = text[i];
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                  (i > 0 && (is_digit(c) || c == '+' || c == '-' || c == '.'));
        if (!ok) has_scheme = false;
    }
    if (!has_scheme) return "relative URL without a base";
    std::string_view rest = text.substr(colon + 1);
    if (!rest.starts_with("//")) return "relative URL without a base";
    rest.remove_prefix(2);
    // The authority ends at the first slash, question mark, hash or backslash, or at the end of
    // the text.
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#\\"));
    // The last @ ends the login, so an @ inside a user name or password does not cut the host
    // short.
    if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    std::string_view host = authority;
    std::string_view port;
    // Brackets are handled before the search for a colon, since an IPv6 address is full of colons.
    // "[::1]:80" gives the host "[::1]" and the port "80".
    if (host.starts_with('[')) {
        auto close = host.find(']');
        if (close == std::string_view::npos) return "invalid IPv6 address";
        port = host.substr(close + 1);
        host = host.substr(0, close + 1);
        if (!port.empty() && port.front() == ':') port.remove_prefix(1);
        std::string inner(host.substr(1, host.size() - 2));
        in6_addr a{};
        if (::inet_pton(AF_INET6, inner.c_str(), &a) != 1) return "invalid IPv6 address";
    } else if (auto c = host.find(':'); c != std::string_view::npos) {
        port = host.substr(c + 1);
        host = host.substr(0, c);
    }
    if (host.empty()) return "empty host";
    if (!port.empty()) {
        bool digits = true;
        for (char c : port) digits = digits && is_digit(c);
        // The length is checked before std::stoul, which would throw on a number too long for its
        // type; five digits can still be too many, as in 65536.
        if (!digits || port.size() > 5 || std::stoul(std::string(port)) > 65535) return "invalid port number";
    }
    // Nothing above matched, so the host's characters are given as the reason.
    return "invalid domain character";
}

std::string serialize_without_login(const net::ParsedUrl& url) {
    std::string out = url.scheme + "://";
    if (url.host) out += *url.host;
    if (url.port) out += ":" + std::to_string(*url.port);
    out += url.path;
    if (url.query) out += "?" + *url.query;
    if (url.fragment) out += "#" + *url.fragment;
    return out;
}

// The bytes after percent-decoding, read as UTF-8 with every bad sequence as U+FFFD.
std::string decode_user_name(std::string_view text) {
    std::string bytes = platform::percent_decoded(text);
    std::string out;
    for (std::size_t i = 0; i < bytes.size();) {
        auto cp = platform::next_code_point(bytes, i);
        platform::append_utf8(out, cp.value);
        i += cp.length;
    }
    return out;
}

// Accepts a bare IPv4 or IPv6 address with port 53 assumed, an IPv4 address with ":port", and an
// IPv6 address in brackets with a port. Host names are refused.
std::optional<DnsServer> read_dns_server(std::string_view piece) {
    auto ip_of = [](std::string_view s, int family) -> bool {
        std::string t(s);
        // Sixteen bytes hold an IPv6 address, the larger of the two families; the bytes are
        // dropped, as the yes or no of inet_pton is all that is needed.
        std::array<unsigned char, 16> buf{};
        return ::inet_pton(family, t.c_str(), buf.data()) == 1;
    };
    auto port_of = [](std::string_view s) -> std::optional<std::uint16_t> {
        // At most five digits reach std::stoul, so it cannot throw here, and the check against
        // 65535 keeps the cast from cutting the number.
        if (s.empty() || s.size() > 5) return std::nullopt;
        for (char c : s)
            if (!is_digit(c)) return std::nullopt;
        unsigned long n = std::stoul(std::string(s));
        if (n > 65535) return std::nullopt;
        return static_cast<std::uint16_t>(n);
    };
    if (piece.starts_with('[')) {
        // For "[::1]:53" the mark is found at 4: three characters from 1 give "::1", and the text
        // from 6 gives "53".
        auto close = piece.find("]:");
        if (close == std::string_view::npos) return std::nullopt;
        auto ip = piece.substr(1, close - 1);
        auto port = port_of(piece.substr(close + 2));
        if (!port || !ip_of(ip, AF_INET6)) return std::nullopt;
        return DnsServer{std::string(ip), *port};
    }
    // Whole addresses are tried before the split at a colon; otherwise the last group of a bare
    // IPv6 address would be taken for a port.
    if (ip_of(piece, AF_INET) || ip_of(piece, AF_INET6)) return DnsServer{std::string(piece), 53};
    auto colon = piece.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    auto ip = piece.substr(0, colon);
    auto port = port_of(piece.substr(colon + 1));
    // Only IPv4 is accepted in this form, because an IPv6 address with a port needs brackets to be
    // unambiguous.
    if (!port || !ip_of(ip, AF_INET)) return std::nullopt;
    return DnsServer{std::string(ip), *port};
}

std::optional<std::string> proxy_password_variable() {
    const char* v = std::getenv("KZO_PROXY_PASSWORD");
    // A value that is not valid UTF-8 counts as not set.
    if (!v || !platform::is_valid_utf8(v)) return std::nullopt;
    return std::string(v);
}

}  // namespace

std::expected<ProxyChoice, Refusal> parse_proxy_arg(std::string_view text) {
    // The environment is read here alone; the other overload is handed the password and can be
    // called with a chosen one.
    return parse_proxy_arg(text, proxy_password_variable());
}

std::expected<ProxyChoice, Refusal> parse_proxy_arg(std::string_view text,
                                                    const std::optional<std::string>& password) {
    std::string_view given = trim_unicode_space(text);
    std::string lower = to_ascii_lower(given);
    if (lower == "none" || lower == "direct") return ProxyChoice{ProxyChoice::Form::None, {}, {}};
    if (lower == "system") return ProxyChoice{ProxyChoice::Form::System, {}, {}};
    std::string url_text =
        given.find("://") != std::string_view::npos ? std::string(given) : "http://" + std::string(given);
    auto url = net::parse_url(url_text);
    // The reason is worked out from the completed text, while the message shows what the user
    // typed.
    if (!url)
        return std::unexpected(
            refuse("{given}: {reason}",
                   {{"given", given}, {"reason", i18n::translate(url_failure_reason(url_text))}}));
    bool known = false;
    for (auto s : kProxySchemes) known = known || url->scheme == s;
    if (!known)
        return std::unexpected(
            refuse("{scheme}:// is not a proxy's: none, system, or http://, https://, socks5://, socks5h://, "
                   "socks4://, socks4a://",
                   {{"scheme", url->scheme}}));
    // The trimming of slashes below also relies on this: with a host present it stops before it
    // reaches the "://".
    if (!url->host || url->host->empty())
        return std::unexpected(refuse("{given}: no proxy server in it", {{"given", given}}));
    // An empty password, as in "ann:@host", is let through, since it gives nothing away.
    if (url->password && !url->password->empty())
        return std::unexpected(
            refuse("a password on the command line can be read by other programs: give the user name in the "
                   "address (socks5://ann@host:1080) and the password in the KZO_PROXY_PASSWORD environment "
                   "variable"));
    ProxyChoice choice{ProxyChoice::Form::Address, serialize_without_login(*url), {}};
    while (choice.address.ends_with('/')) choice.address.pop_back();
    // The password counts only together with a user name; without one the choice carries no login,
    // even when the variable is set. A missing variable gives an empty password.
    if (!url->username.empty())
        choice.login = ProxyLogin{decode_user_name(url->username), password.value_or("")};
    return choice;
}

std::expected<DnsChoice, Refusal> parse_dns_arg(std::string_view text) {
    std::string_view given = trim_unicode_space(text);
    if (given.empty() || equal_ignoring_ascii_case(given, "system")) return DnsChoice{};
    // Tested before the search for a hyphen, because an address may contain one. The text is kept
    // as typed and not parsed here.
    if (given.size() >= 8 && given.starts_with("https://")) {
        DnsChoice c;
        c.way = DnsChoice::Way::Https;
        c.https_address = std::string(given);
        c.label = std::string(given);
        return c;
    }
    // "quad9-tls" splits into the service "quad9" and the way "tls". With an unknown service the
    // loop ends without a match and the text is read as a list of servers.
    if (auto dash = given.find('-'); dash != std::string_view::npos) {
        std::string key = to_ascii_lower(given.substr(0, dash));
        std::string_view way = given.substr(dash + 1);
        for (const Provider& p : kDnsProviders) {
            if (p.key != key) continue;
            std::string w = to_ascii_lower(way);
            DnsChoice c;
            if (w == "plain")
                c.way = DnsChoice::Way::Plain;
            else if (w == "tls")
                c.way = DnsChoice::Way::Tls;
            else if (w == "https")
                c.way = DnsChoice::Way::Https;
            else
                return std::unexpected(refuse("`{way}`: plain, tls or https", {{"way", way}}));
            // The one pair of a known service and a known way that is refused.
            if (p.key == "nextdns" && c.way == DnsChoice::Way::Plain)
                return std::unexpected(
                    refuse("{service} isn't offered as {way}", {{"service", p.shown}, {"way", way}}));
            c.provider = std::string(p.key);
            // The label repeats the way as typed: "QUAD9-TLS" stores the provider "quad9" and
            // shows "Quad9 (TLS)".
            c.label = fmt::format("{} ({})", p.shown, way);
            return c;
        }
    }
    DnsChoice c;
    c.way = DnsChoice::Way::Plain;
    std::size_t i = 0;
    while (i < given.size()) {
        std::size_t end = given.find_first_of(" ,;\t\n", i);
        if (end == std::string_view::npos) end = given.size();
        std::string_view piece = given.substr(i, end - i);
        i = end + 1;
        if (piece.empty()) continue;
        // One unreadable piece refuses the whole list, so no server is dropped silently.
        auto server = read_dns_server(piece);
        if (!server)
            return std::unexpected(
                refuse("`{piece}`: not a DNS server's address, a service or an https:// address",
                       {{"piece", piece}}));
        c.servers.push_back(std::move(*server));
    }
    c.label = std::string(given);
    return c;
}

std::expected<QualityChoice, Refusal> parse_quality_arg(std::string_view text) {
    std::string_view given = trim_unicode_space(text);
    if (equal_ignoring_ascii_case(given, "compatible"))
        return QualityChoice{QualityChoice::Form::Compatible, 0};
    std::string_view digits = given;
    // One "p" at the end is optional: "720p" and "720" both give 720.
    if (digits.ends_with('p') || digits.ends_with('P')) digits.remove_suffix(1);
    // The upper limit keeps the cast to 32 bits exact. When the count cannot be read, its own
    // refusal is replaced by the one below, which tells what a height looks like.
    if (auto n = parse_count_arg(digits); n && *n >= 1 && *n <= 0xFFFFFFFFu)
        return QualityChoice{QualityChoice::Form::Height, static_cast<std::uint32_t>(*n)};
    return std::unexpected(
        refuse("{text} is not a height (such as 1080 or 720p) or \"compatible\"", {{"text", given}}));
}

std::expected<ExpectedChecksum, Refusal> parse_checksum_arg(std::string_view text) {
    // Every failure below gives this same refusal, so it is built once.
    const Refusal refusal = refuse("not a checksum (hex MD5, SHA-1, SHA-256, SHA-512 or CRC32)");
    std::string_view t = trim_unicode_space(text);
    std::optional<ExpectedChecksum::Algorithm> named;
    // An algorithm may be named in front, divided by a colon or an equals sign. Case and hyphens
    // don't matter: "SHA-256:", "sha256=" and "Sha256:" name the same one.
    if (auto sep = t.find_first_of(":="); sep != std::string_view::npos) {
        std::string name = to_ascii_lower(trim_unicode_space(t.substr(0, sep)));
        std::erase(name, '-');
        using A = ExpectedChecksum::Algorithm;
        if (name == "crc32")
            named = A::Crc32;
        else if (name == "md5")
            named = A::Md5;
        else if (name == "sha1")
            named = A::Sha1;
        else if (name == "sha256")
            named = A::Sha256;
        else if (name == "sha512")
            named = A::Sha512;
        else
            return std::unexpected(refusal);
        t = trim_unicode_space(t.substr(sep + 1));
    }
    // Two hex digits make one byte; the even length also keeps t[i + 1] in the loop within the
    // text.
    if (t.empty() || t.size() % 2 != 0) return std::unexpected(refusal);
    ExpectedChecksum out;
    for (std::size_t i = 0; i < t.size(); i += 2) {
        int hi = platform::hex_digit_value(t[i]), lo = platform::hex_digit_value(t[i + 1]);
        if (hi < 0 || lo < 0) return std::unexpected(refusal);
        // "a5" gives 10 * 16 + 5 = 165.
        out.digest.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    }
    using A = ExpectedChecksum::Algorithm;
    // The digest's length decides the algorithm: 8 hex digits are 4 bytes and so CRC32, 64 hex
    // digits are 32 bytes and so SHA-256.
    std::optional<A> by_length;
    switch (out.digest.size()) {
        case 4:
            by_length = A::Crc32;
            break;
        case 16:
            by_length = A::Md5;
            break;
        case 20:
            by_length = A::Sha1;
            break;
        case 32:
            by_length = A::Sha256;
            break;
        case 64:
            by_length = A::Sha512;
            break;
        default:
            break;
    }
    // A name in front can only confirm the length, never override it: "md5:" before 40 hex digits
    // is refused, because 20 bytes mean SHA-1.
    if (!by_length || (named && *named != *by_length)) return std::unexpected(refusal);
    out.algorithm = *by_length;
    return out;
}

std::expected<CliUrl, Refusal> parse_url_arg(std::string_view text) {
    auto url = net::parse_url(text);
    if (!url) return std::unexpected(refuse(url_failure_reason(text)));
    // The text as typed is kept beside the parsed address.
    return CliUrl{std::string(text), std::move(*url)};
}

std::expected<std::uint64_t, Refusal> parse_count_arg(std::string_view text) {
    if (text.empty()) return std::unexpected(refuse("cannot parse integer from empty string"));
    // One leading plus is allowed, so "+5" gives 5, while "+" alone has no digits and is refused.
    std::string_view digits = text.starts_with('+') ? text.substr(1) : text;
    if (digits.empty()) return std::unexpected(refuse("invalid digit found in string"));
    std::uint64_t n = 0;
    bool overflow = false;
    for (char c : digits) {
        if (!is_digit(c)) return std::unexpected(refuse("invalid digit found in string"));
        auto d = static_cast<std::uint64_t>(c - '0');
        // True exactly when n * 10 + d would pass the 64-bit maximum, tested without computing it.
        // With n at 1844674407370955161 a 5 still fits and a 6 does not. The loop goes on after an
        // overflow so that a later character that is no digit is reported first; the wrapped n is
        // never returned.
        if (n > (UINT64_MAX - d) / 10) overflow = true;
        n = n * 10 + d;
    }
    if (overflow) return std::unexpected(refuse("number too large to fit in target type"));
    return n;
}

std::expected<std::uint64_t, Refusal> parse_ranged_arg(std::string_view text, std::uint64_t low,
                                                       std::optional<std::uint64_t> high) {
    // Written as "1..=10" with an upper limit and as "1.." without one.
    std::string range = high ? fmt::format("{}..={}", low, *high) : fmt::format("{}..", low);
    // The narrow ranges read a signed number first, so "-5" is out of range rather than no number.
    if (high && text.starts_with('-')) {
        // The part after the minus must still be a number: "-5" is reported as out of range, "-x"
        // as an invalid digit. Without an upper limit this branch is skipped and the minus itself
        // is the invalid digit.
        auto n = parse_count_arg(text.substr(1));
        if (!n) return std::unexpected(n.error());
        return std::unexpected(refuse("{value} is not in {range}", {{"value", text}, {"range", range}}));
    }
    auto n = parse_count_arg(text);
    if (!n) return n;
    // Both limits are inclusive. The message shows the number as read, so "+07" appears as 7.
    if (*n < low || (high && *n > *high))
        return std::unexpected(
            refuse("{value} is not in {range}", {{"value", std::to_string(*n)}, {"range", range}}));
    return n;
}

std::string_view algorithm_name(ExpectedChecksum::Algorithm algorithm) {
    switch (algorithm) {
        case ExpectedChecksum::Algorithm::Crc32:
            return "CRC32";
        case ExpectedChecksum::Algorithm::Md5:
            return "MD5";
        case ExpectedChecksum::Algorithm::Sha1:
            return "SHA-1";
        case ExpectedChecksum::Algorithm::Sha256:
            return "SHA-256";
        case ExpectedChecksum::Algorithm::Sha512:
            return "SHA-512";
    }
    // Reached only by a value outside the listed algorithms; a new one needs its own case above or
    // it shows as an empty name.
    return "";
}

}  // namespace kzo::cli
