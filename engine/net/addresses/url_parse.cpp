#include "engine/net/addresses/url_parse.hpp"
#include "engine/net/addresses/parse_count.hpp"

#include <array>
#include <vector>

#include "platform/text/text.hpp"

namespace kzo::net {

namespace {

// One count per thread, read by the tests that see a handed-in link read once; nothing acts on it.
thread_local std::uint64_t parsed_on_this_thread = 0;

bool is_ascii_alpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_ascii_digit(char c) {
    return c >= '0' && c <= '9';
}
bool is_hex_digit(char c) {
    return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool is_special(std::string_view scheme) {
    return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
           scheme == "file";
}

// Characters no host may hold; domains of special schemes refuse a few more.
bool is_forbidden_host_char(unsigned char c) {
    static constexpr std::string_view kForbidden("\0\t\n\r #/:<>?@[\\]^|", 17);
    return kForbidden.find(static_cast<char>(c)) != std::string_view::npos;
}
bool is_forbidden_domain_char(unsigned char c) {
    return is_forbidden_host_char(c) || c <= 0x1f || c == '%' || c == 0x7f;
}

// One IPv4 part: decimal, "0x" hex or leading-zero octal. None when it is no number.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view part) {
    if (part.empty()) return std::nullopt;
    int radix = 10;
    if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
        radix = 16;
        part.remove_prefix(2);
    } else if (part.size() >= 2 && part[0] == '0') {
        radix = 8;
        part.remove_prefix(1);
    }
    if (part.empty()) return 0;
    std::uint64_t value = 0;
    for (char c : part) {
        int digit = -1;
        if (radix == 16 && is_hex_digit(c)) digit = platform::hex_digit_value(c);
        if (radix == 10 && is_ascii_digit(c)) digit = c - '0';
        if (radix == 8 && c >= '0' && c <= '7') digit = c - '0';
        if (digit < 0) return std::nullopt;
        value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit);
        if (value > 0xffffffffULL * 256) value = 0xffffffffULL * 256;  // saturate: already too large
    }
    return value;
}

std::vector<std::string_view> split(std::string_view text, char sep) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t at = text.find(sep, start);
        if (at == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

// Whether the domain is meant as an IPv4 address (its last label is a number).
bool ends_in_number(std::string_view domain) {
    auto parts = split(domain, '.');
    if (parts.back().empty()) {
        if (parts.size() == 1) return false;
        parts.pop_back();
    }
    std::string_view last = parts.back();
    if (!last.empty()) {
        bool digits = true;
        for (char c : last) digits = digits && is_ascii_digit(c);
        if (digits) return true;
    }
    return parse_ipv4_number(last).has_value();
}

std::optional<std::string> parse_ipv4(std::string_view domain) {
    auto parts = split(domain, '.');
    if (parts.back().empty() && parts.size() > 1) parts.pop_back();
    if (parts.size() > 4) return std::nullopt;
    std::vector<std::uint64_t> numbers;
    for (auto part : parts) {
        auto n = parse_ipv4_number(part);
        if (!n) return std::nullopt;
        numbers.push_back(*n);
    }
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
        if (numbers[i] > 255) return std::nullopt;
    std::uint64_t limit = 1ULL << (8 * (5 - numbers.size()));
    if (numbers.back() >= limit) return std::nullopt;
    std::uint64_t address = numbers.back();
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) {
        if (!out.empty()) out += '.';
        out += std::to_string((address >> shift) & 0xff);
    }
    return out;
}

using Ipv6Pieces = std::array<std::uint16_t, 8>;

// The dotted IPv4 address that ends an IPv6 address, read from i into two pieces from `piece` on.
bool read_ipv4_tail(std::string_view in, std::size_t& i, Ipv6Pieces& pieces, int& piece) {
    int numbers_seen = 0;
    while (i < in.size()) {
        int ipv4_piece = -1;
        if (numbers_seen > 0) {
            if (in[i] == '.' && numbers_seen < 4)
                ++i;
            else
                return false;
        }
        if (i >= in.size() || !is_ascii_digit(in[i])) return false;
        while (i < in.size() && is_ascii_digit(in[i])) {
            int number = in[i] - '0';
            if (ipv4_piece == -1)
                ipv4_piece = number;
            else if (ipv4_piece == 0)
                return false;
            else
                ipv4_piece = ipv4_piece * 10 + number;
            if (ipv4_piece > 255) return false;
            ++i;
        }
        pieces[static_cast<std::size_t>(piece)] =
            static_cast<std::uint16_t>(pieces[static_cast<std::size_t>(piece)] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
    }
    return numbers_seen == 4;
}

// Moves the pieces read after "::" to the end, the zeros they leave standing for the "::".
void expand_compression(Ipv6Pieces& pieces, int piece, int compress) {
    int swaps = piece - compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
        std::swap(pieces[static_cast<std::size_t>(piece)],
                  pieces[static_cast<std::size_t>(compress + swaps - 1)]);
        --piece;
        --swaps;
    }
}

// Lower-case hexadecimal in brackets; the first longest run of two or more zero pieces becomes "::".
std::string serialise_ipv6(const Ipv6Pieces& pieces) {
    int best_start = -1, best_length = 1;
    for (int s = 0; s < 8;) {
        if (pieces[static_cast<std::size_t>(s)] != 0) {
            ++s;
            continue;
        }
        int e = s;
        while (e < 8 && pieces[static_cast<std::size_t>(e)] == 0) ++e;
        if (e - s > best_length) {
            best_start = s;
            best_length = e - s;
        }
        s = e;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "[";
    for (int p = 0; p < 8; ++p) {
        if (p == best_start) {
            out += p == 0 ? "::" : ":";
            p += best_length - 1;
            continue;
        }
        std::uint16_t v = pieces[static_cast<std::size_t>(p)];
        std::string hex;
        do {
            hex.insert(hex.begin(), kHex[v & 0xf]);
            v = static_cast<std::uint16_t>(v >> 4);
        } while (v != 0);
        out += hex;
        if (p != 7) out += ':';
    }
    out += ']';
    return out;
}

// The text between the brackets; gives the compressed lower-case form in brackets.
std::optional<std::string> parse_ipv6(std::string_view in) {
    Ipv6Pieces pieces{};
    int piece = 0;
    int compress = -1;
    std::size_t i = 0;
    if (i < in.size() && in[i] == ':') {
        if (in.size() < 2 || in[1] != ':') return std::nullopt;
        i = 2;
        piece = 1;
        compress = 1;
    }
    while (i < in.size()) {
        if (piece == 8) return std::nullopt;
        if (in[i] == ':') {
            if (compress >= 0) return std::nullopt;
            ++i;
            ++piece;
            compress = piece;
            continue;
        }
        std::uint32_t value = 0;
        int length = 0;
        while (length < 4 && i < in.size() && is_hex_digit(in[i])) {
            value = value * 16 + static_cast<std::uint32_t>(platform::hex_digit_value(in[i]));
            ++i;
            ++length;
        }
        if (i < in.size() && in[i] == '.') {
            if (length == 0) return std::nullopt;
            i -= static_cast<std::size_t>(length);
            if (piece > 6) return std::nullopt;
            if (!read_ipv4_tail(in, i, pieces, piece)) return std::nullopt;
            break;
        }
        if (i < in.size() && in[i] == ':') {
            ++i;
            if (i >= in.size()) return std::nullopt;
        } else if (i < in.size()) {
            return std::nullopt;
        }
        pieces[static_cast<std::size_t>(piece)] = static_cast<std::uint16_t>(value);
        ++piece;
    }
    if (compress >= 0)
        expand_compression(pieces, piece, compress);
    else if (piece != 8)
        return std::nullopt;
    return serialise_ipv6(pieces);
}

std::optional<std::string> parse_host(std::string_view input, bool special) {
    if (!input.empty() && input.front() == '[') {
        if (input.size() < 2 || input.back() != ']') return std::nullopt;
        return parse_ipv6(input.substr(1, input.size() - 2));
    }
    if (!special) {
        // An opaque host: kept as written, only the characters no host may hold are refused.
        for (unsigned char c : input)
            if (is_forbidden_host_char(c)) return std::nullopt;
        if (!platform::is_valid_utf8(input)) return std::nullopt;
        return std::string(input);
    }
    std::string domain = platform::to_ascii_lower(platform::percent_decoded(input));
    if (!platform::is_valid_utf8(domain)) return std::nullopt;
    for (unsigned char c : domain)
        if (is_forbidden_domain_char(c)) return std::nullopt;
    if (domain.empty()) return std::nullopt;
    if (ends_in_number(domain)) return parse_ipv4(domain);
    return domain;
}

// "." and ".." segments resolved the way the WHATWG path state does.
std::string normalise_path(std::string_view path, bool special) {
    if (path.empty()) return special ? "/" : "";
    std::vector<std::string> segments;
    auto parts = split(path.substr(1), '/');  // path begins with "/"
    for (std::size_t i = 0; i < parts.size(); ++i) {
        std::string segment = platform::to_ascii_lower(parts[i]);
        bool last = i + 1 == parts.size();
        bool single = segment == "." || segment == "%2e";
        bool dbl = segment == ".." || segment == ".%2e" || segment == "%2e." || segment == "%2e%2e";
        if (dbl) {
            if (!segments.empty()) segments.pop_back();
            if (last) segments.emplace_back();
        } else if (single) {
            if (last) segments.emplace_back();
        } else {
            segments.emplace_back(parts[i]);
        }
    }
    std::string out;
    for (const auto& s : segments) out += "/" + s;
    return out.empty() ? "/" : out;
}

}  // namespace

std::optional<std::uint16_t> ParsedUrl::port_or_default() const {
    if (port) return port;
    return default_port(scheme);
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws") return 80;
    if (scheme == "https" || scheme == "wss") return 443;
    if (scheme == "ftp") return 21;
    return std::nullopt;
}

namespace {

// Leading and trailing C0 controls and spaces go, and so do tabs and line breaks anywhere.
std::string without_url_space(std::string_view raw) {
    while (!raw.empty() && static_cast<unsigned char>(raw.front()) <= 0x20) raw.remove_prefix(1);
    while (!raw.empty() && static_cast<unsigned char>(raw.back()) <= 0x20) raw.remove_suffix(1);
    std::string input;
    for (char c : raw)
        if (c != '\t' && c != '\n' && c != '\r') input += c;
    return input;
}

// The scheme before the first ":", lower-cased; none when the text does not start with one.
std::optional<std::string> read_scheme(std::string_view input) {
    std::size_t colon = input.find(':');
    if (colon == std::string_view::npos || colon == 0 || !is_ascii_alpha(input[0])) return std::nullopt;
    for (std::size_t i = 1; i < colon; ++i) {
        char c = input[i];
        if (!is_ascii_alpha(c) && !is_ascii_digit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
    }
    return platform::to_ascii_lower(input.substr(0, colon));
}

// Takes the fragment and the query off the end into the URL; what is left is authority and path.
std::string_view cut_query_and_fragment(std::string_view rest, ParsedUrl& url) {
    if (auto hash = rest.find('#'); hash != std::string_view::npos) {
        url.fragment = std::string(rest.substr(hash + 1));
        rest = rest.substr(0, hash);
    }
    if (auto q = rest.find('?'); q != std::string_view::npos) {
        url.query = std::string(rest.substr(q + 1));
        rest = rest.substr(0, q);
    }
    return rest;
}

// Takes "user:password@" off the authority into the URL; false when nothing follows the "@".
bool read_user_info(std::string_view& authority, ParsedUrl& url) {
    auto at = authority.rfind('@');
    if (at == std::string_view::npos) return true;
    std::string_view info = authority.substr(0, at);
    authority = authority.substr(at + 1);
    if (auto c = info.find(':'); c != std::string_view::npos) {
        url.username = std::string(info.substr(0, c));
        url.password = std::string(info.substr(c + 1));
        if (url.password->empty()) url.password.reset();
    } else {
        url.username = std::string(info);
    }
    return !authority.empty();
}

std::optional<std::uint32_t> parse_port(std::string_view text) {
    std::uint32_t value = 0;
    for (char c : text) {
        if (!is_ascii_digit(c)) return std::nullopt;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
        if (value > 65535) return std::nullopt;
    }
    return value;
}

// The host and the port (kept only when it is not the scheme's default) of the authority, user info taken
// off.
bool read_host_and_port(std::string_view authority, bool special, ParsedUrl& url) {
    // The port's ":" is the last one outside brackets.
    std::string_view host_text = authority;
    std::string_view port_text;
    bool has_port = false;
    std::size_t bracket_end = authority.rfind(']');
    std::size_t port_colon = authority.rfind(':');
    if (port_colon != std::string_view::npos &&
        (bracket_end == std::string_view::npos || port_colon > bracket_end)) {
        host_text = authority.substr(0, port_colon);
        port_text = authority.substr(port_colon + 1);
        has_port = true;
    }
    if (host_text.empty()) {
        if (special && url.scheme != "file") return false;
        if (has_port || !url.username.empty() || url.password) return false;
        url.host = std::string();
    } else {
        auto host = parse_host(host_text, special);
        if (!host) return false;
        url.host = std::move(*host);
    }
    if (has_port && !port_text.empty()) {
        auto value = parse_port(port_text);
        if (!value) return false;
        if (default_port(url.scheme) != *value) url.port = static_cast<std::uint16_t>(*value);
    }
    return true;
}

}  // namespace

std::uint64_t addresses_parsed_on_this_thread() {
    return parsed_on_this_thread;
}

std::optional<ParsedUrl> parse_url(std::string_view raw) {
    ++parsed_on_this_thread;
    std::string input = without_url_space(raw);
    ParsedUrl url;
    auto scheme = read_scheme(input);
    if (!scheme) return std::nullopt;
    url.scheme = std::move(*scheme);
    bool special = is_special(url.scheme);
    std::string path_text(cut_query_and_fragment(std::string_view(input).substr(url.scheme.size() + 1), url));
    if (special)
        for (char& c : path_text)
            if (c == '\\') c = '/';
    std::string_view after(path_text);

    bool has_authority = false;
    if (special) {
        while (!after.empty() && after.front() == '/') after.remove_prefix(1);
        has_authority = true;
    } else if (after.starts_with("//")) {
        after.remove_prefix(2);
        has_authority = true;
    }
    if (!has_authority) {
        url.path = std::string(after);  // an opaque path
        return url;
    }

    std::size_t end = after.find('/');
    std::string_view authority = after.substr(0, end);
    std::string_view path = end == std::string_view::npos ? std::string_view() : after.substr(end);
    if (!read_user_info(authority, url)) return std::nullopt;
    if (!read_host_and_port(authority, special, url)) return std::nullopt;
    url.path = normalise_path(path, special);
    return url;
}

}  // namespace kzo::net
