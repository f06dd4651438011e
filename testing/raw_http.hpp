#pragma once
// A tiny HTTP/1.1 client over a plain loopback socket, for checking test servers without a client library.

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kzo::testing {

struct HttpReply {
    int status = 0;
    std::vector<std::pair<std::string, std::string>> headers;
    // Chunked bodies are decoded; others are the bytes after the header as sent.
    std::string body;

    // The first header of that name (ASCII case ignored).
    std::optional<std::string> header(std::string_view name) const;
};

// Parses a whole reply as read until the server closed.
std::expected<HttpReply, std::string> parse_http_reply(std::string_view raw);

// Sends the bytes as they are on a fresh connection to 127.0.0.1:port and reads until the server closes or
// `limit` passes (then an error).
std::expected<std::string, std::string> http_exchange(
    std::uint16_t port, std::string_view request, std::chrono::milliseconds limit = std::chrono::seconds(30));

// The same with the request in pieces, each sent `pause` after the one before.
std::expected<std::string, std::string> http_exchange_in_pieces(
    std::uint16_t port, const std::vector<std::string>& pieces, std::chrono::milliseconds pause,
    std::chrono::milliseconds limit = std::chrono::seconds(30));

// GET `target` with "Host" and "Connection: close" and the extra header lines ("Range: bytes=0-9").
std::expected<HttpReply, std::string> http_get(std::uint16_t port, std::string_view target,
                                               const std::vector<std::string>& extra_headers = {},
                                               std::chrono::milliseconds limit = std::chrono::seconds(30));

}  // namespace kzo::testing
