#pragma once
// A download's first request with its retries, and the small pieces the engine shares around it: the retry
// pause, the download's log, and the reading of a Content-Range answer.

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

#include "engine/net/failure.hpp"
#include "engine/net/http/cookie_jar.hpp"
#include "engine/net/http/user_agent.hpp"
#include "platform/runtime/cancel_token.hpp"

namespace kzo::net {

class Exchange;

// The user agent an old default left in stored downloads; it counts as the built-in one.
inline constexpr std::string_view kLegacyDefaultUserAgent = kFallbackAgentBrowser;

// A log keeps this many lines, oldest first.
inline constexpr std::size_t kLogLines = 50;

// Below this, an answer is far too small for a file the browser announced as larger.
inline constexpr std::uint64_t kTinyAnswerBytes = 262144;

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

// One connection of a download as the windows and the command line show it.
struct ConnectionRow {
    ConnectionState state = ConnectionState::Connecting;
    std::uint64_t bytes = 0;               // received on this connection; only grows
    std::uint32_t index = 0;               // 0 is connection 1
    std::uint64_t start = 0;               // where its current range began
    std::uint64_t position = 0;            // its current absolute write position
    std::uint64_t speed = 0;               // bytes per second over the last seconds; 0 once it ends
    std::optional<DownloadError> error;    // Retrying and Failed
    std::optional<ConnectionLimit> limit;  // Limited
    bool operator==(const ConnectionRow&) const = default;
};

// The part of a running download's shared state that the request code writes: its log and its connection
// rows. The engine's full record builds on it. Lock `mutex` for any use.
struct RunningDownload {
    mutable std::mutex mutex;
    std::deque<LogLine> log;
    std::vector<ConnectionRow> rows;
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

using ResolveResult = std::expected<Resolved, DownloadError>;
using Resolver = std::function<asio::awaitable<ResolveResult>(Resolution)>;

struct SentRequest {
    Resolved resolved;
    std::chrono::steady_clock::duration elapsed{};  // of the attempt that succeeded
};

// Runs the resolution, retrying failures worth another attempt with the pauses of retry_delay, logging
// "Connection 1: <failure>; retrying" and marking connection 1 as retrying before each retry. The resolver
// and the options are kept by the call (it outlives the caller's full expression); `running` is borrowed.
asio::awaitable<std::expected<SentRequest, DownloadError>> send_request(
    Resolver resolve, std::string address, HeaderPairs headers, RequestOptions options,
    RunningDownload& running, platform::CancelToken cancel, bool look_into_plain_answers);

// The resolution raced against the token: Cancelled when the token fires first.
asio::awaitable<ResolveResult> resolve_cancellable(asio::awaitable<ResolveResult> resolution,
                                                   platform::CancelToken cancel);

// The pause before retry number `attempt` (from 1); none means at once.
std::optional<std::chrono::milliseconds> retry_delay(const RequestOptions& options, std::uint32_t attempt,
                                                     const DownloadError& error);

void push_log_line(RunningDownload& running, std::string text);

struct ContentRange {
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    std::optional<std::uint64_t> total;  // none for "*"

    bool operator==(const ContentRange&) const = default;
};

// The first value of the named header (ASCII case ignored), none when absent.
std::optional<std::string_view> header_value(const HeaderPairs& headers, std::string_view name);

// Fails with BadRange carrying the header's whole text (empty when missing or not readable).
std::expected<ContentRange, DownloadError> parse_content_range(const HeaderPairs& headers);

// The whole file's size an answer tells: the Content-Range total of a 206, the exact body length of a 200.
std::optional<std::uint64_t> answer_total_size(std::uint16_t status, const HeaderPairs& headers,
                                               std::optional<std::uint64_t> exact_body_length);

}  // namespace kzo::net
