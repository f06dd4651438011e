#include "engine/net/http/request.hpp"

#include <asio/experimental/awaitable_operators.hpp>
#include <asio/this_coro.hpp>

#include "platform/runtime/runtime.hpp"
#include "platform/text/text.hpp"

namespace kzo::net {

namespace {

// 100 ns steps between 1601-01-01 and 1970-01-01.
constexpr std::uint64_t kFileTimeAtUnixEpoch = 116444736000000000ULL;

constexpr std::chrono::seconds kMaxServerWait{300};
constexpr std::chrono::seconds kMaxBackoff{30};

std::string_view trim_ascii(std::string_view text) {
    return platform::trim_ascii_whitespace(text);
}

// An optional "+" and one or more digits, within 64 bits.
std::optional<std::uint64_t> read_u64(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (n > (UINT64_MAX - digit) / 10) return std::nullopt;
        n = n * 10 + digit;
    }
    return n;
}

void mark_retrying(RunningDownload& running, const DownloadError& error) {
    std::lock_guard lock(running.mutex);
    for (auto& row : running.rows) {
        if (row.index == 0) {
            row.state = ConnectionState::Retrying;
            row.error = error;
            row.speed = 0;
            return;
        }
    }
    ConnectionRow row;
    row.state = ConnectionState::Retrying;
    row.error = error;
    running.rows.push_back(std::move(row));
}

}  // namespace

std::optional<std::string_view> header_value(const HeaderPairs& headers, std::string_view name) {
    for (const auto& [key, value] : headers) {
        if (platform::equal_ignoring_ascii_case(key, name)) return std::string_view(value);
    }
    return std::nullopt;
}

std::expected<ContentRange, DownloadError> parse_content_range(const HeaderPairs& headers) {
    std::string_view text = header_value(headers, "Content-Range").value_or("");
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte != '\t' && (byte < 32 || byte > 126)) {
            text = {};
            break;
        }
    }
    const auto bad = [&] { return std::unexpected(DownloadError(fail::BadRange{std::string(text)})); };
    constexpr std::string_view kPrefix = "bytes ";
    if (!text.starts_with(kPrefix)) return bad();
    const std::string_view rest = text.substr(kPrefix.size());
    const auto slash = rest.find('/');
    if (slash == std::string_view::npos) return bad();
    const std::string_view range = rest.substr(0, slash);
    const std::string_view total_part = trim_ascii(rest.substr(slash + 1));
    const auto dash = range.find('-');
    if (dash == std::string_view::npos) return bad();
    const auto first = read_u64(trim_ascii(range.substr(0, dash)));
    const auto last = read_u64(trim_ascii(range.substr(dash + 1)));
    if (!first || !last) return bad();
    ContentRange out{*first, *last, std::nullopt};
    if (total_part != "*") {
        const auto total = read_u64(total_part);
        if (!total) return bad();
        out.total = *total;
    }
    return out;
}

std::optional<std::uint64_t> answer_total_size(std::uint16_t status, const HeaderPairs& headers,
                                               std::optional<std::uint64_t> exact_body_length) {
    if (status == 206) {
        const auto range = parse_content_range(headers);
        return range ? range->total : std::nullopt;
    }
    if (status == 200) return exact_body_length;
    return std::nullopt;
}

std::optional<std::chrono::milliseconds> retry_delay(const RequestOptions& options, std::uint32_t attempt,
                                                     const DownloadError& error) {
    if (const auto* throttled = error.get<fail::Throttled>(); throttled && throttled->retry_after) {
        return std::chrono::milliseconds(std::min(*throttled->retry_after, kMaxServerWait));
    }
    if (attempt < 2) return std::nullopt;
    const std::uint32_t k = std::min<std::uint32_t>(attempt - 2, 10);
    const std::chrono::milliseconds cap = kMaxBackoff;
    // base * 2^k, capped without overflowing for any base.
    const auto base = std::max<std::int64_t>(options.retry_base.count(), 0);
    if (base > cap.count() >> k) return cap;
    return std::min(std::chrono::milliseconds(base << k), cap);
}

void push_log_line(RunningDownload& running, std::string text) {
    std::lock_guard lock(running.mutex);
    const std::uint64_t number = running.log.empty() ? 1 : running.log.back().number + 1;
    while (running.log.size() >= kLogLines) running.log.pop_front();
    const auto since_epoch = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    const std::uint64_t filetime =
        kFileTimeAtUnixEpoch +
        static_cast<std::uint64_t>(std::max<std::int64_t>(since_epoch.count(), 0) / 100);
    running.log.push_back(LogLine{std::move(text), number,
                                  static_cast<std::uint32_t>(filetime & 0xffffffffULL),
                                  static_cast<std::uint32_t>(filetime >> 32)});
}

asio::awaitable<ResolveResult> resolve_cancellable(asio::awaitable<ResolveResult> resolution,
                                                   platform::CancelToken cancel) {
    using namespace asio::experimental::awaitable_operators;
    if (cancel.is_cancelled()) co_return std::unexpected(DownloadError(fail::Cancelled{}));
    auto cancelled = cancel.wait();
    auto race = std::move(resolution) || std::move(cancelled);
    auto outcome = co_await std::move(race);
    if (outcome.index() == 0) co_return std::move(std::get<0>(outcome));
    co_return std::unexpected(DownloadError(fail::Cancelled{}));
}

asio::awaitable<std::expected<SentRequest, DownloadError>> send_request(
    Resolver resolve, std::string address, HeaderPairs headers, RequestOptions options,
    RunningDownload& running, platform::CancelToken cancel, bool look_into_plain_answers) {
    const bool default_agent = options.default_user_agent || options.user_agent == kLegacyDefaultUserAgent;
    std::uint32_t attempt = 0;
    for (;;) {
        const auto start = std::chrono::steady_clock::now();
        Resolution resolution{
            address, headers, options.body, options.cookie_jar, look_into_plain_answers, default_agent};
        auto pending = resolve(std::move(resolution));
        auto race = resolve_cancellable(std::move(pending), cancel);
        ResolveResult result = co_await std::move(race);
        if (result) {
            const auto total = answer_total_size(result->status, result->headers, result->exact_body_length);
            if (total && options.browser_size && *options.browser_size > kTinyAnswerBytes &&
                *total <= kTinyAnswerBytes) {
                co_return std::unexpected(DownloadError(fail::NotTheFile{*options.browser_size, *total}));
            }
            co_return SentRequest{std::move(*result), std::chrono::steady_clock::now() - start};
        }
        DownloadError error = std::move(result.error());
        if (!is_retryable(error) || attempt >= options.retry_limit)
            co_return std::unexpected(std::move(error));
        ++attempt;
        push_log_line(running, "Connection 1: " + fmt_download_error(error) + "; retrying");
        mark_retrying(running, error);
        if (const auto pause = retry_delay(options, attempt, error)) {
            auto sleep = platform::sleep_for(*pause, cancel);
            const bool slept = co_await std::move(sleep);
            if (!slept) co_return std::unexpected(DownloadError(fail::Cancelled{}));
        }
    }
}

}  // namespace kzo::net
