/*
 * Turns the head a helper program sends to the relay into either a finished error answer or a
 * target to connect to, and reworks the answer heads that servers send back. read_relay_head
 * parses the head, checks the password and then picks tunnel_target or forward_target by method;
 * relay_login_user reads the user name from the same login in a separate call. The functions work
 * on text alone, without shared state or I/O, so the caller must gather a whole head first.
 */
#include "tools/relay/relay_head.hpp"

#include <fmt/format.h>
#include <algorithm>
#include <charconv>

#include "engine/net/addresses/url.hpp"
#include "platform/text/text.hpp"

namespace kzo::tools {
namespace {

// Keeps empty pieces, and text without the separator comes back as one piece, so the result has at
// least one element and callers may use front() unchecked. The pieces are views into the given
// text and must not outlive it.
std::vector<std::string_view> split_all(std::string_view text, std::string_view at) {
    std::vector<std::string_view> parts;
    while (true) {
        const std::size_t cut = text.find(at);
        parts.push_back(text.substr(0, cut));
        if (cut == std::string_view::npos) return parts;
        text.remove_prefix(cut + at.size());
    }
}

int base64_value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Proxy-Authorization holds the relay's own password and must not reach the server; the other
// names concern a single connection, and forward_target writes its own Connection header in their
// place.
bool never_forwarded(std::string_view name) {
    for (std::string_view n : {"proxy-authorization", "proxy-connection", "connection", "keep-alive"})
        if (platform::equal_ignoring_ascii_case(name, n)) return true;
    return false;
}

std::string strip_brackets(std::string_view host) {
    while (!host.empty() && (host.front() == '[' || host.front() == ']')) host.remove_prefix(1);
    while (!host.empty() && (host.back() == '[' || host.back() == ']')) host.remove_suffix(1);
    return std::string(host);
}

}  // namespace

std::optional<std::size_t> relay_head_end(std::string_view buffer) {
    const std::size_t end = buffer.find("\r\n\r\n");
    if (end == std::string_view::npos) return std::nullopt;
    // The blank line counts as part of the head: in "GET / HTTP/1.1\r\n\r\n" the match is at 14
    // and the result is 18.
    return end + 4;
}

std::optional<RelayRequest> parse_relay_request(std::string_view head) {
    if (!platform::is_valid_utf8(head)) return std::nullopt;
    while (head.ends_with("\r\n")) head.remove_suffix(2);
    // The trailing line ends are gone by now; otherwise the split would yield empty last lines,
    // which the colon test below would refuse.
    const std::vector<std::string_view> lines = split_all(head, "\r\n");
    const std::vector<std::string_view> words = split_all(lines.front(), " ");
    if (words.size() != 3 || words[2].size() < 7 || !words[2].starts_with("HTTP/1.")) return std::nullopt;
    RelayRequest request{std::string(words[0]), std::string(words[1]), std::string(words[2]), {}};
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::size_t colon = lines[i].find(':');
        if (colon == std::string_view::npos) return std::nullopt;
        request.headers.emplace_back(platform::trim_unicode_space(lines[i].substr(0, colon)),
                                     platform::trim_unicode_space(lines[i].substr(colon + 1)));
    }
    return request;
}

// Strict decoding, four characters to three bytes. For "TWE=" the values 19, 22, 4 and 0 make the
// bits 0x4D6100, and the one pad drops the last byte, leaving "Ma". "TWF=" is refused because its
// hidden low byte is 0x40. Empty text decodes to an empty string.
std::optional<std::string> decode_base64(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int v[4];
        int pads = 0;
        for (int j = 0; j < 4; ++j) {
            const char c = text[i + static_cast<std::size_t>(j)];
            if (c == '=' && last && j >= 2) {
                ++pads;
                v[j] = 0;
                continue;
            }
            if (pads > 0) return std::nullopt;
            v[j] = base64_value(c);
            if (v[j] < 0) return std::nullopt;
        }
        const unsigned bits =
            (unsigned(v[0]) << 18) | (unsigned(v[1]) << 12) | (unsigned(v[2]) << 6) | unsigned(v[3]);
        // Canonical: the bits the padding hides must be zero.
        if ((pads == 1 && (bits & 0xff)) || (pads == 2 && (bits & 0xffff))) return std::nullopt;
        out += static_cast<char>(bits >> 16);
        if (pads < 2) out += static_cast<char>((bits >> 8) & 0xff);
        if (pads < 1) out += static_cast<char>(bits & 0xff);
    }
    return out;
}

namespace {

// The decoded "user:password" of the Basic proxy login, or none.
std::optional<std::string> basic_login(const RelayRequest& request) {
    const auto header = std::ranges::find_if(request.headers, [](const auto& h) {
        return platform::equal_ignoring_ascii_case(h.first, "proxy-authorization");
    });
    if (header == request.headers.end()) return std::nullopt;
    const std::string_view value = header->second;
    if (value.find(' ') != 5 || !platform::equal_ignoring_ascii_case(value.substr(0, 5), "basic"))
        return std::nullopt;
    auto decoded = decode_base64(value.substr(6));
    // Both callers cut at the first colon without checking that it exists, so a login without one
    // must stop here.
    if (!decoded || decoded->find(':') == std::string::npos) return std::nullopt;
    return decoded;
}

}  // namespace

bool relay_credentials_match(const RelayRequest& request, std::string_view password) {
    const auto decoded = basic_login(request);
    if (!decoded) return false;
    // The first colon ends the user name, so a password may contain colons itself. The user name
    // plays no part in the match.
    const std::string_view given = std::string_view(*decoded).substr(decoded->find(':') + 1);
    if (given.size() != password.size()) return false;
    unsigned char difference = 0;
    // Gathers the differences of all bytes instead of stopping at the first one, so the time taken
    // doesn't show how much of the password was right.
    for (std::size_t i = 0; i < given.size(); ++i)
        difference |= static_cast<unsigned char>(given[i] ^ password[i]);
    return difference == 0;
}

std::optional<std::string> relay_login_user(const RelayRequest& request) {
    auto decoded = basic_login(request);
    if (!decoded) return std::nullopt;
    decoded->resize(decoded->find(':'));
    return decoded;
}

std::optional<RelayTarget> tunnel_target(std::string_view target) {
    // The last colon is taken because an IPv6 host has colons of its own: "[::1]:443" gives host
    // "::1" and port 443.
    const std::size_t colon = target.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    std::string_view port_text = target.substr(colon + 1);
    if (port_text.starts_with('+')) port_text.remove_prefix(1);
    if (port_text.empty() || !std::ranges::all_of(port_text, [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::uint16_t port = 0;
    const auto [end, error] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
    if (error != std::errc() || end != port_text.data() + port_text.size() || port == 0) return std::nullopt;
    const std::string host = strip_brackets(target.substr(0, colon));
    if (host.empty() || host.find_first_of("/ @") != std::string::npos) return std::nullopt;
    return RelayTarget{host, port, relay::Tunnel{}};
}

// Accepts a request whose target is a full http URL and rewrites it for the server itself, so the
// new request line carries just the path and query, as in "GET /x?q=1 HTTP/1.1".
std::optional<RelayTarget> forward_target(const RelayRequest& request) {
    const auto url = net::Url::parse(request.target);
    if (!url || url->scheme() != "http" || url->host().empty()) return std::nullopt;
    std::string path = url->path().empty() ? "/" : url->path();
    if (url->query()) path += "?" + *url->query();
    std::string head = request.method + " " + path + " " + request.version + "\r\n";
    bool has_host = false;
    for (const auto& [name, value] : request.headers) {
        if (platform::equal_ignoring_ascii_case(name, "host")) has_host = true;
        if (!never_forwarded(name)) head += name + ": " + value + "\r\n";
    }
    if (!has_host) {
        head += "Host: " + url->host();
        if (url->explicit_port()) head += fmt::format(":{}", *url->explicit_port());
        head += "\r\n";
    }
    // One request per connection: the relay picks the server from the first head and afterwards
    // copies bytes without reading further requests, so the connection must not be reused.
    head += "Connection: close\r\n\r\n";
    return RelayTarget{strip_brackets(url->host()), url->port() ? url->port() : std::uint16_t{80},
                       relay::Forward{std::move(head)}};
}

std::variant<std::string, RelayTarget> read_relay_head(std::string_view head, std::string_view password) {
    const std::string bad = relay_status_answer(400, "Bad Request");
    const auto request = parse_relay_request(head);
    if (!request) return bad;
    // The password is checked before the target is looked at, so a request without it gets the 407
    // even when its target is malformed.
    if (!relay_credentials_match(*request, password)) return std::string(kRelay407);
    const auto target = platform::equal_ignoring_ascii_case(request->method, "CONNECT")
                            ? tunnel_target(request->target)
                            : forward_target(*request);
    if (!target) return bad;
    return *target;
}

// The text goes into both the status line and the body. The limit counts characters rather than
// bytes, so the cleaned text can be longer than 200 bytes, and Content-Length is taken from its
// size after cleaning.
std::string relay_status_answer(std::uint16_t status, std::string_view text) {
    std::string clean;
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size() && count < 200; ++count) {
        char32_t cp = 0xfffd;
        std::size_t length = platform::decode_utf8(text, i, cp);
        if (length == 0) length = 1;  // a stray byte stands for U+FFFD
        // A line break in the text would end the status line early and start a header, so control
        // characters become spaces.
        if (cp < 0x20 || (cp >= 0x7f && cp <= 0x9f)) {
            clean += ' ';
        } else if (cp == 0xfffd && length == 1) {
            // A length of 1 marks a broken byte; a U+FFFD really present in the text takes three
            // bytes and is copied by the branch below.
            platform::append_utf8(clean, cp);
        } else {
            clean.append(text.substr(i, length));
        }
        i += length;
    }
    return fmt::format(
        "HTTP/1.1 {} {}\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: {}\r\nConnection: "
        "close\r\n\r\n{}",
        status, clean, clean.size(), clean);
}

std::uint16_t relay_response_status(std::string_view head) {
    if (!platform::is_valid_utf8(head)) return 0;
    const std::size_t first = head.find(' ');
    if (first == std::string_view::npos) return 0;
    std::string_view code = head.substr(first + 1);
    code = code.substr(0, code.find(' '));
    if (code.starts_with('+')) code.remove_prefix(1);
    if (code.empty() || !std::ranges::all_of(code, [](char c) { return c >= '0' && c <= '9'; })) return 0;
    std::uint16_t status = 0;
    const auto [end, error] = std::from_chars(code.data(), code.data() + code.size(), status);
    if (error != std::errc() || end != code.data() + code.size()) return 0;
    return status;
}

// Content-Length and Transfer-Encoding stay, because the body is copied unchanged after this head
// and the client still needs them to read it.
std::string rewrite_relay_response_head(std::string_view head) {
    std::string text = platform::lossy_utf8(head);
    std::string_view rest = text;
    while (rest.ends_with("\r\n")) rest.remove_suffix(2);
    const std::vector<std::string_view> lines = split_all(rest, "\r\n");
    std::string out = std::string(lines.front()) + "\r\n";
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string_view name = platform::trim_ascii_whitespace(lines[i].substr(0, lines[i].find(':')));
        bool dropped = false;
        for (std::string_view n : {"connection", "keep-alive", "proxy-connection"})
            dropped = dropped || platform::equal_ignoring_ascii_case(name, n);
        if (!dropped) out += std::string(lines[i]) + "\r\n";
    }
    return out + "Connection: close\r\n\r\n";
}

}  // namespace kzo::tools
