/*
 * Sends a download's request and repeats it while the failure is retryable and the retry limit
 * allows. Each attempt, and each pause between attempts, ends early when the cancel token fires. A
 * failure that will be retried is first written to the download's log and connection row under its
 * mutex, then waited out.
 */
#include "engine/request/send_request.hpp"

#include <asio/experimental/awaitable_operators.hpp>
#include <asio/this_coro.hpp>
#include <utility>

#include "engine/failure/failure_texts.hpp"
#include "platform/runtime/runtime.hpp"

namespace kzo::engine {

namespace {

// 100 ns steps between 1601-01-01 and 1970-01-01.
constexpr std::uint64_t kFileTimeAtUnixEpoch = 116444736000000000ULL;

// Upper bound for a wait the server names itself; the computed backoff has its own, shorter one
// below.
constexpr std::chrono::seconds kMaxServerWait{300};
constexpr std::chrono::seconds kMaxBackoff{30};

// Updates the row with index 0 in place, or adds a row when there is none yet, so the failure is
// visible during the pause.
void mark_retrying(RunningRequest& running, const DownloadFailure& error) {
    std::lock_guard lock(running.mutex);
    for (auto& row : running.rows) {
        if (row.index == 0) {
            row.state = net::ConnectionState::Retrying;
            row.error = error;
            row.speed = 0;
            return;
        }
    }
    ConnectionRow row;
    row.state = net::ConnectionState::Retrying;
    row.error = error;
    running.rows.push_back(std::move(row));
}

}  // namespace

// `attempt` counts the failures so far, from 1. The first retry has no pause unless the server
// named one; after that the base doubles. With a base of 1000 ms, attempt 2 waits 1 s, attempt 3
// waits 2 s, attempt 6 waits 16 s, and attempt 7 would wait 32 s but gets 30 s.
std::optional<std::chrono::milliseconds> retry_delay(const net::RequestOptions& options,
                                                     std::uint32_t attempt, const DownloadFailure& error) {
    // The server's wait takes precedence even on the first retry: 600 s is cut to 300 s.
    if (const auto* throttled = error.get<net::fail::Throttled>(); throttled && throttled->retry_after) {
        return std::chrono::milliseconds(std::min(*throttled->retry_after, kMaxServerWait));
    }
    if (attempt < 2) return std::nullopt;
    const std::uint32_t k = std::min<std::uint32_t>(attempt - 2, 10);
    const std::chrono::milliseconds cap = kMaxBackoff;
    // base * 2^k, capped without overflowing for any base.
    const auto base = std::max<std::int64_t>(options.retry_base.count(), 0);
    // Shifts the cap down instead of the base up: with base 20000 and k = 1, 20000 exceeds 15000,
    // so the cap is returned and the left shift never happens.
    if (base > cap.count() >> k) return cap;
    return std::min(std::chrono::milliseconds(base << k), cap);
}

void push_log_line(RunningRequest& running, std::string text) {
    std::lock_guard lock(running.mutex);
    // Read before old lines are dropped, so numbers keep rising while the log's length stays
    // bounded.
    const std::uint64_t number = running.log.empty() ? 1 : running.log.back().number + 1;
    while (running.log.size() >= kLogLines) running.log.pop_front();
    const auto since_epoch = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    // Nanoseconds become 100 ns steps, so one second adds 10,000,000. A clock set before 1970
    // counts as 1970. The two halves are stored separately below.
    const std::uint64_t filetime =
        kFileTimeAtUnixEpoch +
        static_cast<std::uint64_t>(std::max<std::int64_t>(since_epoch.count(), 0) / 100);
    running.log.push_back(net::LogLine{std::move(text), number,
                                       static_cast<std::uint32_t>(filetime & 0xffffffffULL),
                                       static_cast<std::uint32_t>(filetime >> 32)});
}

asio::awaitable<ResolveResult> resolve_cancellable(asio::awaitable<ResolveResult> resolution,
                                                   platform::CancelToken cancel) {
    using namespace asio::experimental::awaitable_operators;
    // With the token already cancelled, the resolution is dropped without being awaited.
    if (cancel.is_cancelled()) co_return std::unexpected(DownloadFailure(net::fail::Cancelled{}));
    auto cancelled = cancel.wait();
    // The first side to complete wins and the other is cancelled; index 0 is the resolution.
    auto race = std::move(resolution) || std::move(cancelled);
    auto outcome = co_await std::move(race);
    if (outcome.index() == 0) co_return std::move(std::get<0>(outcome));
    co_return std::unexpected(DownloadFailure(net::fail::Cancelled{}));
}

// `running` is held by reference across suspensions, so it must outlive the coroutine. A retry
// limit of 5 allows six attempts in all.
asio::awaitable<std::expected<SentRequest, DownloadFailure>> send_request(
    Resolver resolve, std::string address, net::HeaderPairs headers, net::RequestOptions options,
    RunningRequest& running, platform::CancelToken cancel, bool look_into_plain_answers) {
    const bool default_agent =
        options.default_user_agent || options.user_agent == net::kLegacyDefaultUserAgent;
    std::uint32_t attempt = 0;
    for (;;) {
        // Restarted for each attempt, so the reported time leaves out earlier failures and pauses.
        const auto start = std::chrono::steady_clock::now();
        // Built anew each time because the resolver takes it by move; `address` and `headers` stay
        // intact for the next attempt.
        net::Resolution resolution{
            address, headers, options.body, options.cookie_jar, look_into_plain_answers, default_agent};
        auto pending = resolve(std::move(resolution));
        auto race = resolve_cancellable(std::move(pending), cancel);
        ResolveResult result = co_await std::move(race);
        if (result) {
            const auto total =
                net::answer_total_size(result->status, result->headers, result->exact_body_length);
            // A tiny answer where the browser saw a larger file counts as something else, such as
            // an error page. This returns at once, without a retry, and is skipped when either
            // size is unknown.
            if (total && options.browser_size && *options.browser_size > kTinyAnswerBytes &&
                *total <= kTinyAnswerBytes) {
                co_return std::unexpected(
                    DownloadFailure(engine::fail::NotTheFile{*options.browser_size, *total}));
            }
            co_return SentRequest{std::move(*result), std::chrono::steady_clock::now() - start};
        }
        DownloadFailure error = std::move(result.error());
        if (!is_retryable(error) || attempt >= options.retry_limit)
            co_return std::unexpected(std::move(error));
        // Raised before the delay is computed, so the first failure passes 1.
        ++attempt;
        push_log_line(running, "Connection 1: " + failure_log_text(error) + "; retrying");
        mark_retrying(running, error);
        if (const auto pause = retry_delay(options, attempt, error)) {
            auto sleep = platform::sleep_for(*pause, cancel);
            const bool slept = co_await std::move(sleep);
            // A sleep cut short by the token ends the request as cancelled, not with the last
            // error.
            if (!slept) co_return std::unexpected(DownloadFailure(net::fail::Cancelled{}));
        }
    }
}

}  // namespace kzo::engine
