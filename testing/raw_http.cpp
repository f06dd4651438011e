/*
 * Speaks HTTP/1.1 by hand over a loopback socket: it sends the request bytes, gathers what comes
 * back until the server closes, and parses that. http_get builds a request and goes through
 * http_exchange, which is the one-piece case of http_exchange_in_pieces, then gives the raw bytes
 * to parse_http_reply. The close marks the end of a reply and Content-Length is not consulted, so
 * a request has to make the server close, as http_get does with "Connection: close".
 */
#include "testing/raw_http.hpp"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <thread>

#include "testing/ports.hpp"

namespace kzo::testing {

namespace {

// Folds only A to Z, whatever the locale. The size check comes first so that b can be indexed by
// a's length.
bool iequal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Strips the blanks HTTP allows around a header value. The result points into the same bytes as s
// and must not outlive them.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Joins the chunks up to the one of size zero and ignores what follows it. For
// "5\r\nhello\r\n0\r\n\r\n" the first size is 5, "hello" is copied and seven bytes are dropped
// with its line end, then the size 0 returns "hello".
std::expected<std::string, std::string> decode_chunked(std::string_view body) {
    std::string out;
    for (;;) {
        std::size_t eol = body.find("\r\n");
        if (eol == std::string_view::npos) return std::unexpected(std::string("chunk size line not ended"));
        // Stops at a semicolon so that a chunk extension is left out: "1a;x=1" is read as "1a",
        // which is 26.
        std::string_view size_text = body.substr(0, body.find_first_of(";\r"));
        std::size_t size = 0;
        auto [ptr, ec] = std::from_chars(size_text.data(), size_text.data() + size_text.size(), size, 16);
        // The whole text must be hexadecimal; "5 " is refused because the parse stops before the
        // blank.
        if (ec != std::errc() || ptr != size_text.data() + size_text.size() || size_text.empty())
            return std::unexpected("bad chunk size \"" + std::string(size_text) + "\"");
        body.remove_prefix(eol + 2);
        if (size == 0) return out;
        if (body.size() < size + 2) return std::unexpected(std::string("chunk cut short"));
        out.append(body.substr(0, size));
        body.remove_prefix(size + 2);
    }
}

}  // namespace

std::optional<std::string> HttpReply::header(std::string_view name) const {
    for (const auto& [key, value] : headers)
        if (iequal(key, name)) return value;
    return std::nullopt;
}

std::expected<HttpReply, std::string> parse_http_reply(std::string_view raw) {
    std::size_t end = raw.find("\r\n\r\n");
    if (end == std::string_view::npos)
        return std::unexpected("no complete header in " + std::to_string(raw.size()) + " bytes");
    std::string_view head = raw.substr(0, end);
    HttpReply reply;
    std::size_t eol = head.find("\r\n");
    std::string_view status_line = head.substr(0, eol);
    // The shortest accepted line is like "HTTP/1.1 200", twelve characters with the code at 9 to
    // 11, so the length check keeps those fixed positions in range.
    if (!status_line.starts_with("HTTP/1.") || status_line.size() < 12)
        return std::unexpected("bad status line \"" + std::string(status_line) + "\"");
    std::string_view code = status_line.substr(9, 3);
    for (char c : code)
        if (c < '0' || c > '9')
            return std::unexpected("bad status line \"" + std::string(status_line) + "\"");
    reply.status = (code[0] - '0') * 100 + (code[1] - '0') * 10 + (code[2] - '0');
    // Without a line end there are no header lines. The case needs its own branch because npos + 2
    // wraps round to 1.
    head = eol == std::string_view::npos ? std::string_view() : head.substr(eol + 2);
    while (!head.empty()) {
        std::size_t line_end = head.find("\r\n");
        std::string_view line = head.substr(0, line_end);
        head = line_end == std::string_view::npos ? std::string_view() : head.substr(line_end + 2);
        std::size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            return std::unexpected("bad header line \"" + std::string(line) + "\"");
        reply.headers.emplace_back(std::string(trim(line.substr(0, colon))),
                                   std::string(trim(line.substr(colon + 1))));
    }
    std::string_view body = raw.substr(end + 4);
    auto coding = reply.header("Transfer-Encoding");
    // Only "chunked" on its own is decoded; with "gzip, chunked" the body stays as sent.
    if (coding && iequal(*coding, "chunked")) {
        auto decoded = decode_chunked(body);
        if (!decoded) return std::unexpected(decoded.error());
        reply.body = std::move(*decoded);
    } else {
        reply.body = std::string(body);
    }
    return reply;
}

std::expected<std::string, std::string> http_exchange(std::uint16_t port, std::string_view request,
                                                      std::chrono::milliseconds limit) {
    return http_exchange_in_pieces(port, {std::string(request)}, std::chrono::milliseconds(0), limit);
}

std::expected<std::string, std::string> http_exchange_in_pieces(std::uint16_t port,
                                                                const std::vector<std::string>& pieces,
                                                                std::chrono::milliseconds pause,
                                                                std::chrono::milliseconds limit) {
    int fd = connect_loopback(port);
    if (fd < 0)
        return std::unexpected("cannot connect to port " + std::to_string(port) + ": " +
                               std::strerror(errno));
    // Without Nagle's delay each piece leaves as it is written.
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0) std::this_thread::sleep_for(pause);
        std::string_view request = pieces[i];
        while (!request.empty()) {
            // MSG_NOSIGNAL turns a connection the server has closed into an error here instead of
            // a SIGPIPE that would end the test program. send may take only part of the bytes, so
            // the loop goes on with the rest.
            ssize_t n = ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                // The reason is read before close, which may change errno.
                std::string why = std::strerror(errno);
                ::close(fd);
                return std::unexpected("cannot send the request: " + why);
            }
            request.remove_prefix(static_cast<std::size_t>(n));
        }
    }
    std::string raw;
    // The limit starts here, so the sending and the pauses between pieces do not count towards it.
    auto until = std::chrono::steady_clock::now() + limit;
    char buf[65536];
    for (;;) {
        // Worked out anew each round, so a server that sends a little at a time cannot stretch the
        // limit.
        auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            ::close(fd);
            return std::unexpected("no end of the reply within " + std::to_string(limit.count()) + " ms (" +
                                   std::to_string(raw.size()) + " bytes read)");
        }
        pollfd p{fd, POLLIN, 0};
        int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        // A timed-out or interrupted poll goes back to the check of the time left.
        if (ready <= 0) continue;
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR) continue;
        // Zero is the server's close. A receive error such as a reset ends the reading too, with
        // the bytes so far as the result.
        if (n <= 0) break;
        raw.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return raw;
}

std::expected<HttpReply, std::string> http_get(std::uint16_t port, std::string_view target,
                                               const std::vector<std::string>& extra_headers,
                                               std::chrono::milliseconds limit) {
    std::string request = "GET " + std::string(target) +
                          " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                          "\r\nConnection: close\r\n";
    // Extra lines are given without their line end; the empty line after them ends the header.
    for (const std::string& line : extra_headers) request += line + "\r\n";
    request += "\r\n";
    auto raw = http_exchange(port, request, limit);
    if (!raw) return std::unexpected(raw.error());
    return parse_http_reply(*raw);
}

}  // namespace kzo::testing
