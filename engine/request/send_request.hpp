#pragma once
// A download's first request with its retries, and what the engine shares around it: its connection rows, the
// retry pause and the download's log. The resolution it runs may fail in any of the engine's ways (a site's
// refusal, a web page instead of the file), so this is the engine's and not the transport's.

#include <asio/awaitable.hpp>
#include <chrono>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/failure/download_failure.hpp"
#include "engine/net/http/request.hpp"
#include "platform/runtime/cancel_token.hpp"

namespace kzo::engine {

// A log keeps this many lines, oldest first.
inline constexpr std::size_t kLogLines = 50;

// Below this, an answer is far too small for a file the browser announced as larger.
inline constexpr std::uint64_t kTinyAnswerBytes = 262144;

// One connection of a download as the windows and the command line show it.
struct ConnectionRow {
    net::ConnectionState state = net::ConnectionState::Connecting;
    std::uint64_t bytes = 0;                    // received on this connection; only grows
    std::uint32_t index = 0;                    // 0 is connection 1
    std::uint64_t start = 0;                    // where its current range began
    std::uint64_t position = 0;                 // its current absolute write position
    std::uint64_t speed = 0;                    // bytes per second over the last seconds; 0 once it ends
    std::optional<DownloadFailure> error;       // Retrying and Failed
    std::optional<net::ConnectionLimit> limit;  // Limited
    bool operator==(const ConnectionRow&) const = default;
};

// The part of a running download's shared state that the request code writes: its log and its connection
// rows. The engine's full record builds on it. Lock `mutex` for any use.
struct RunningRequest {
    mutable std::mutex mutex;
    std::deque<net::LogLine> log;
    std::vector<ConnectionRow> rows;
};

using ResolveResult = std::expected<net::Resolved, DownloadFailure>;
using Resolver = std::function<asio::awaitable<ResolveResult>(net::Resolution)>;

struct SentRequest {
    net::Resolved resolved;
    std::chrono::steady_clock::duration elapsed{};  // of the attempt that succeeded
};

// Runs the resolution, retrying failures worth another attempt with the pauses of retry_delay, logging
// "Connection 1: <failure>; retrying" and marking connection 1 as retrying before each retry. The resolver
// and the options are kept by the call (it outlives the caller's full expression); `running` is borrowed.
asio::awaitable<std::expected<SentRequest, DownloadFailure>> send_request(
    Resolver resolve, std::string address, net::HeaderPairs headers, net::RequestOptions options,
    RunningRequest& running, platform::CancelToken cancel, bool look_into_plain_answers);

// The resolution raced against the token: Cancelled when the token fires first.
asio::awaitable<ResolveResult> resolve_cancellable(asio::awaitable<ResolveResult> resolution,
                                                   platform::CancelToken cancel);

// The pause before retry number `attempt` (from 1); none means at once.
std::optional<std::chrono::milliseconds> retry_delay(const net::RequestOptions& options,
                                                     std::uint32_t attempt, const DownloadFailure& error);

void push_log_line(RunningRequest& running, std::string text);

}  // namespace kzo::engine
