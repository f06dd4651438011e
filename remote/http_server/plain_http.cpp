/*
 * Answers a plain HTTP head by scanning its text line by line, without the Beast parser. The first
 * Host line gives a name, host_without_port strips its port, and the caller's host_check decides
 * between the redirect and the fixed 400. A head with no Host line gets the 400 without asking the
 * check.
 */
#include "remote/http_server/plain_http.hpp"

#include <optional>

#include "platform/text/text.hpp"

namespace kzo::http_server {

namespace {

constexpr std::string_view kBadRequest =
    "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

std::string_view trim_spaces(std::string_view text) {
    return platform::trim_unicode_space(text);
}

}  // namespace

std::string_view host_without_port(std::string_view text) {
    text = platform::trim_unicode_space(text);
    // "[::1]:8463" gives "[::1]"; a bracket that never closes leaves the text whole.
    if (text.starts_with('[')) {
        const auto close = text.find(']');
        return close == std::string_view::npos ? text : text.substr(0, close + 1);
    }
    const auto colon = text.rfind(':');
    if (colon == std::string_view::npos) return text;
    // Only digits count as a port: "a:80" and "a:" both give "a", while "a:b" stays whole.
    for (char c : text.substr(colon + 1))
        if (c < '0' || c > '9') return text;
    return text.substr(0, colon);
}

std::string plain_http_answer(std::string_view head, std::uint16_t port,
                              const std::function<bool(std::string_view)>& host_check) {
    const std::string text = platform::lossy_utf8(head);
    std::optional<std::string> host;
    std::size_t start = 0;
    // The last line counts even without a line break, so a head cut off after its Host value still
    // gets its redirect.
    while (start <= text.size() && !host) {
        std::size_t end = text.find('\n', start);
        std::string_view line =
            std::string_view(text).substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (const auto colon = line.find(':'); colon != std::string_view::npos) {
            if (platform::equal_ignoring_ascii_case(trim_spaces(line.substr(0, colon)), "host"))
                host = std::string(trim_spaces(line.substr(colon + 1)));
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    if (host) {
        // A view into host, which must outlive it. Lines were cut at "\n", so the name cannot hold
        // one.
        const std::string_view name = host_without_port(*host);
        if (host_check(name))
            return "HTTP/1.1 301 Moved Permanently\r\nLocation: https://" + std::string(name) + ":" +
                   std::to_string(port) + "/\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    }
    return std::string(kBadRequest);
}

}  // namespace kzo::http_server
