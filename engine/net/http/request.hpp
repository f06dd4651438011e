#pragma once
// The pieces of HTTP a download's first request stands on: its options, the answer that delivers the file,
// the log line and connection states the engine shows, and the reading of a Content-Range answer. The request
// with its retries is the engine's (engine/request/send_request.hpp).

#include <asio/awaitable.hpp>
#include <chrono>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/net/http/cookie_jar.hpp"
#include "engine/net/http/user_agent.hpp"
#include "engine/net/transport_error.hpp"
#include "platform/runtime/cancel_token.hpp"

namespace kzo::net {

class Exchange;

// The user agent an old default left in stored downloads; it counts as the built-in one.
inline constexpr std::string_view kLegacyDefaultUserAgent = kFallbackAgentBrowser;

struct RequestOptions {
    std::string user_agent;
    bool default_user_agent = false;            // the user agent is the built-in default
    std::optional<std::uint64_t> browser_size;  // the size the browser announced for the file
    std::uint32_t retry_limit = 5;
    std::chrono::milliseconds retry_base{1000};
    std::optional<std::string> body;  // with a body the request is a POST
    std::shared_ptr<CookieJar> cookie_jar;
};

struct LogLine {
    std::string text;
    std::uint64_t number = 0;  // from 1 for the download, never reused
    // The time of the append as a Windows FILETIME (100 ns steps since 1601-01-01 UTC), in halves.
    std::uint32_t time_low = 0;
    std::uint32_t time_high = 0;
};

enum class ConnectionState : std::uint8_t { Connecting, Receiving, Retrying, Idle, Failed, Limited };

// A host that allows fewer connections than were asked for.
struct ConnectionLimit {
    std::string host;
    std::uint32_t n = 0;
    bool operator==(const ConnectionLimit&) const = default;
};

// What the first request hands to the resolution (the link resolution follows pages and redirects).
struct Resolution {
    std::string address;
    HeaderPairs headers;
    std::optional<std::string> body;
    std::shared_ptr<CookieJar> cookie_jar;
    bool look_into_plain_answers = false;  // the download context's switch, passed on unchanged
    bool default_user_agent = false;
};

// The answer that delivers the file.
struct Resolved {
    std::string final_address;
    HeaderPairs request_headers;
    std::uint16_t status = 0;
    HeaderPairs headers;
    std::optional<std::uint64_t> exact_body_length;  // when the client's lower and upper bounds agree
    std::shared_ptr<Exchange> body;                  // the open body (engine/net/http/transport.hpp)
};

struct ContentRange {
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    std::optional<std::uint64_t> total;  // none for "*"

    bool operator==(const ContentRange&) const = default;
};

// The first value of the named header (ASCII case ignored), none when absent.
std::optional<std::string_view> header_value(const HeaderPairs& headers, std::string_view name);

// Fails with BadRange carrying the header's whole text (empty when missing or not readable).
std::expected<ContentRange, TransportError> parse_content_range(const HeaderPairs& headers);

// The whole file's size an answer tells: the Content-Range total of a 206, the exact body length of a 200.
std::optional<std::uint64_t> answer_total_size(std::uint16_t status, const HeaderPairs& headers,
                                               std::optional<std::uint64_t> exact_body_length);

}  // namespace kzo::net
