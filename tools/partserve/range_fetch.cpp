/*
 * Sends the part server's GETs to source servers and turns each answer into data, an outcome or a
 * worded failure. send_get follows redirects and takes its clients from client_for_host; on it
 * stand a single range attempt, a single playlist attempt and open_rest. proxy_range_request and
 * fetch_playlist wrap the attempts in retry loops, and a refused range goes through refresh_source
 * first. Addresses and headers are copied out of the shared state under sources_mutex, so no lock
 * is held while a coroutine waits. Network waits and retry pauses race against the state's stop,
 * which ends a request with the Stopped failure.
 */
#include "tools/partserve/range_fetch.hpp"

#include <fmt/format.h>
#include <asio/experimental/awaitable_operators.hpp>

#include <algorithm>
#include <charconv>

#include "engine/failure/failure_texts.hpp"
#include "engine/net/http/header_fields.hpp"
#include "engine/net/http/request.hpp"
#include "engine/part/limiter.hpp"
#include "engine/request/client.hpp"
#include "engine/resolve/answer.hpp"
#include "engine/task/one_off_client.hpp"
#include "platform/runtime/log.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/text/text.hpp"
#include "tools/streams/playlist_fetch.hpp"

namespace kzo::tools {

using partserve::FetchOutcome;

namespace {

using namespace asio::experimental::awaitable_operators;
using Kind = FetchOutcome::Kind;
// A redirect met at hop 5 is handed back as the answer itself, so the caller sees its 3xx status
// and words the failure.
constexpr int kMostRedirects = 5;
constexpr std::uint64_t kOpenReserve = 262144;
// Bounds only the first allocation: a closed range of a few gigabytes still starts at 1 MiB and
// grows as bytes arrive.
constexpr std::uint64_t kMostReserve = 1048576;
constexpr std::size_t kMostPlaylistBytes = 8388608;

bool is_redirect(std::uint16_t status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// These statuses count against the address itself, so for a range they lead to a fresh address
// instead of a retry; a 429 or 503 isn't among them and is retried as it is.
bool is_refusal(std::uint16_t status) {
    return status == 401 || status == 403 || status == 404 || status == 410;
}

std::optional<std::uint64_t> read_number(std::string_view text) {
    text = platform::trim_ascii_whitespace(text);
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty() || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Digits too large for 64 bits, such as 18446744073709551616, come back from from_chars as an
    // error and give none.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<std::uint64_t> range_total(const net::HeaderPairs& headers) {
    const auto value = visible_header(headers, "Content-Range");
    if (!value) return std::nullopt;
    const std::size_t slash = value->rfind('/');
    if (slash == std::string::npos) return std::nullopt;
    return read_number(std::string_view(*value).substr(slash + 1));
}

// Counts retries after the first request, so a limit of 2 allows three requests and a limit of 50
// is cut to eleven.
std::uint32_t retry_cap(const PartServerState& state) {
    return std::min<std::uint32_t>(state.options.retry_limit, 10);
}

std::chrono::milliseconds retry_pause(const PartServerState& state) {
    return std::min<std::chrono::milliseconds>(state.options.retry_delay, std::chrono::seconds(5));
}

// A GET that follows at most five redirects by hand, each hop's headers as the hop allows; the stop ends it.
asio::awaitable<std::expected<std::unique_ptr<net::Exchange>, PartFailure>> send_get(
    PartServerState& state, std::string address, net::HeaderPairs headers) {
    auto url = net::Url::parse(address);
    if (!url)
        co_return std::unexpected(
            PartFailure::failed("the address can't be read: " + platform::lossy_utf8(address)));
    for (int hop = 0;; ++hop) {
        auto client = client_for_host(state, *url);
        if (!client) co_return std::unexpected(std::move(client.error()));
        auto request = (*client)->request_for(*url);
        if (!request)
            co_return std::unexpected(PartFailure::failed(engine::failure_log_text(request.error())));
        for (const auto& header : headers) request->headers.push_back(header);
        if (!net::has_header(request->headers, "User-Agent"))
            request->headers.emplace_back("User-Agent", state.options.effective_user_agent());
        auto opening = (*client)->open(std::move(*request));
        // The first of the two to finish cancels the other, and index 0 means that the stop came
        // first.
        auto raced = co_await (state.stop.wait() || std::move(opening));
        if (raced.index() == 0) co_return std::unexpected(PartFailure::stopped());
        auto exchange = std::move(std::get<1>(raced));
        if (!exchange)
            co_return std::unexpected(PartFailure::failed(engine::failure_log_text(exchange.error())));
        const auto& answer = (*exchange)->answer();
        const auto location = net::header_value(answer.headers, "Location");
        if (hop >= kMostRedirects || !is_redirect(answer.status) || !location) co_return std::move(*exchange);
        auto next = net::Url::join(*url, *location);
        if (!next) co_return std::move(*exchange);
        // Needs both the old and the new address, so it has to run before url moves on.
        headers = engine::carry_headers_to(headers, *url, *next);
        url = std::move(next);
    }
}

asio::awaitable<FetchOutcome> read_partial(PartServerState& state, net::Exchange& body, std::uint64_t start,
                                           std::optional<std::uint64_t> end) {
    FetchOutcome outcome;
    outcome.total = range_total(body.answer().headers);
    outcome.content_type = visible_header(body.answer().headers, "Content-Type");
    // Both ends are inclusive, so 100 to 199 is 100 bytes; end must not lie below start, as the
    // unsigned difference would wrap.
    const std::optional<std::uint64_t> expected =
        end ? std::optional<std::uint64_t>(*end - start + 1) : std::nullopt;
    outcome.bytes.reserve(
        static_cast<std::size_t>(expected ? std::min(*expected, kMostReserve) : kOpenReserve));
    while (!expected || outcome.bytes.size() < *expected) {
        auto piece = co_await next_piece(state, body);
        if (!piece) co_return FetchOutcome::failed(std::move(piece.error()));
        if (piece->empty()) break;
        // Paid for after the piece has arrived, so the limit works by delaying the next read.
        co_await pass_limiters(state, piece->size());
        state.bytes_fetched.fetch_add(piece->size());
        outcome.bytes += *piece;
    }
    // The last piece may run past the end asked for; the surplus is dropped but stays in
    // bytes_fetched.
    if (expected && outcome.bytes.size() > *expected)
        outcome.bytes.resize(static_cast<std::size_t>(*expected));
    // A short answer passes only when it reaches the file's known end: with a total of 100, a
    // request for 90 to 199 that brings 10 bytes is complete, since 90 + 10 reaches 100. Without a
    // total it is a failure, which the caller may retry.
    if (expected && outcome.bytes.size() < *expected &&
        !(outcome.total && start + outcome.bytes.size() >= *outcome.total))
        co_return FetchOutcome::failed(PartFailure::failed("the server's answer came short"));
    outcome.kind = outcome.total ? Kind::DataWithTotal : Kind::Data;
    co_return outcome;
}

asio::awaitable<FetchOutcome> range_attempt(PartServerState& state, std::uint64_t index, std::uint64_t start,
                                            std::optional<std::uint64_t> end) {
    std::string address;
    net::HeaderPairs headers;
    {
        // Address and headers are copied under one lock, so they belong together even if
        // refresh_source replaces them meanwhile.
        std::lock_guard lock(state.sources_mutex);
        address = state.sources[index].address;
        headers = state.sources[index].headers;
    }
    engine::set_header(headers, "Range",
                       end ? fmt::format("bytes={}-{}", start, *end) : fmt::format("bytes={}-", start));
    auto sending = send_get(state, std::move(address), std::move(headers));
    auto sent = co_await std::move(sending);
    if (!sent) co_return FetchOutcome::failed(std::move(sent.error()));
    const std::uint16_t status = (*sent)->answer().status;
    FetchOutcome outcome;
    if (is_refusal(status)) {
        outcome.kind = Kind::Refused;
        outcome.status = status;
    } else if (status == 416) {
        // 416 becomes PastEnd, not Failed, so the retry loop returns it at once.
        outcome.kind = Kind::PastEnd;
    } else if (status == 200 && start != 0) {
        // A 200 carries the file from byte 0, so passing it on for a later start would deliver the
        // wrong bytes. The kind stays at its default, Failed.
        outcome.failure = PartFailure::failed("the server doesn't send parts of the file");
    } else if (status == 200) {
        outcome.kind = Kind::WholeAnswer;
        // The exchange moves into the outcome unread, so the caller can stream the body instead of
        // holding it in memory.
        outcome.answer = std::move(*sent);
    } else if (status == 206) {
        co_return co_await read_partial(state, **sent, start, end);
    } else {
        outcome.failure = PartFailure::failed(fmt::format("the server answered {}", status));
    }
    co_return outcome;
}

}  // namespace

asio::awaitable<std::expected<std::string, PartFailure>> next_piece(PartServerState& state,
                                                                    net::Exchange& body) {
    auto reading = body.read();
    auto raced = co_await (state.stop.wait() || std::move(reading));
    if (raced.index() == 0) co_return std::unexpected(PartFailure::stopped());
    auto piece = std::move(std::get<1>(raced));
    if (!piece) co_return std::unexpected(PartFailure::failed(engine::failure_log_text(piece.error())));
    co_return std::move(*piece);
}

asio::awaitable<std::expected<std::shared_ptr<net::Exchange>, PartFailure>> open_rest(
    std::shared_ptr<PartServerState> state, std::uint64_t index, std::uint64_t start) {
    std::string address;
    net::HeaderPairs headers;
    {
        std::lock_guard lock(state->sources_mutex);
        address = state->sources[index].address;
        headers = state->sources[index].headers;
    }
    engine::set_header(headers, "Range", fmt::format("bytes={}-", start));
    auto sending = send_get(*state, std::move(address), std::move(headers));
    auto sent = co_await std::move(sending);
    if (!sent) co_return std::unexpected(std::move(sent.error()));
    const std::uint16_t status = (*sent)->answer().status;
    // One request without retry or refresh. A 200 is a failure here even for a start of 0.
    if (status != 206)
        co_return std::unexpected(PartFailure::failed(fmt::format("the server answered {}", status)));
    co_return std::shared_ptr<net::Exchange>(std::move(*sent));
}

std::optional<std::string> visible_header(const net::HeaderPairs& headers, std::string_view name) {
    const auto value = net::header_value(headers, name);
    if (!value || !std::ranges::all_of(*value, [](char c) { return (c >= ' ' && c <= '~') || c == '\t'; }))
        return std::nullopt;
    return std::string(*value);
}

asio::awaitable<void> pass_limiters(const PartServerState& state, std::uint64_t n) {
    if (state.limiter) co_await engine::limiter_acquire(state.limiter, n);
    // When both settings name the same limiter it is charged once, not twice per chunk.
    if (state.options.limiter && state.options.limiter != state.limiter)
        co_await engine::limiter_acquire(state.options.limiter, n);
}

void record_part_failure(PartServerState& state, PartFailure failure) {
    if (failure.kind != PartFailure::Kind::Stopped) record_part_request(state, std::move(failure.words));
}

std::optional<PartFailure> fetch_failure(const FetchOutcome& outcome) {
    switch (outcome.kind) {
        case Kind::Refused:
            return PartFailure::refused(fmt::format("the server refused the stream ({})", outcome.status));
        case Kind::PastEnd:
            return PartFailure::failed("the server has nothing past the stream's end");
        case Kind::Failed:
            return outcome.failure;
        default:
            return std::nullopt;
    }
}

std::expected<std::shared_ptr<engine::DownloadClient>, PartFailure> client_for_host(PartServerState& state,
                                                                                    const net::Url& address) {
    const std::string host = address.host();
    // Held while the client is made too, so two requests to a new host can't make two clients. A
    // failed attempt stores nothing, so the next call tries again. Clients are kept by host alone:
    // two addresses that differ only in path share one.
    std::lock_guard lock(state.clients_mutex);
    if (const auto found = state.clients.find(host); found != state.clients.end()) return found->second;
    auto made = engine::one_off_client(state.strand, state.options);
    if (!made) return std::unexpected(PartFailure::failed(engine::failure_log_text(made.error())));
    state.clients[host] = *made;
    return *made;
}

asio::awaitable<bool> refresh_source(std::shared_ptr<PartServerState> state, std::uint64_t index) {
    if (!state->refresher) co_return false;
    std::string key;
    {
        std::lock_guard lock(state->sources_mutex);
        PartSource& source = state->sources[index];
        if (source.refreshed || source.root != index) co_return false;
        // Set under the lock before asking, so of two refused requests at the same time just one
        // asks; the other gets false at once and keeps its refusal.
        source.refreshed = true;  // once for the server's life, whatever the answer
        key = index < state->keys.size() ? state->keys[index] : std::string();
    }
    // Owns copies of the refresher and the key, because it runs outside this coroutine through the
    // runtime. An exception becomes an ordinary error.
    auto ask = [refresher = state->refresher, key]() -> std::expected<FreshAddress, std::string> {
        try {
            return refresher(key);
        } catch (...) {
            return std::unexpected(std::string("the address look-up ended without an answer"));
        }
    };
    auto asking = state->runtime->blocking(std::move(ask));
    auto fresh = co_await std::move(asking);
    if (!fresh) {
        // The request keeps the failure it had; the look-up's reason goes to the log beside it.
        if (!state->stop.is_cancelled())
            log::warn("kzo_tools::partserve",
                      "a part's server: no new address for format " + key + ": " + fresh.error());
        co_return false;
    }
    net::HeaderPairs headers = headers_from_pairs(fresh->headers);
    // The list may have grown during the look-up, so the source is found again by index, not by
    // the earlier reference.
    std::lock_guard lock(state->sources_mutex);
    state->sources[index].address = std::move(fresh->address);
    state->sources[index].headers = std::move(headers);
    co_return true;
}

asio::awaitable<FetchOutcome> proxy_range_request(std::shared_ptr<PartServerState> state, std::uint64_t index,
                                                  std::uint64_t start, std::optional<std::uint64_t> end) {
    std::uint32_t attempt = 0;
    while (true) {
        FetchOutcome outcome = co_await range_attempt(*state, index, start, end);
        if (outcome.kind == Kind::Refused) {
            if (!co_await refresh_source(state, index)) co_return outcome;
            // Not counted as an attempt. The loop still ends, since refresh_source returns true at
            // most once for a source.
            continue;
        }
        if (outcome.kind != Kind::Failed || outcome.failure.kind == PartFailure::Kind::Stopped ||
            attempt >= retry_cap(*state))
            co_return outcome;
        ++attempt;
        if (!co_await platform::sleep_for(retry_pause(*state), state->stop))
            co_return FetchOutcome::failed(PartFailure::stopped());
    }
}

namespace {

// One playlist request. final_failure tells fetch_playlist whether another try makes sense, and
// each failing path must leave it right: a stop, a refusal and an overlong text are final, while a
// lost connection, another bad status or a body broken off are not.
asio::awaitable<std::expected<std::string, PartFailure>> playlist_attempt(PartServerState& state,
                                                                          const std::string& address,
                                                                          const net::HeaderPairs& headers,
                                                                          bool& final_failure) {
    final_failure = true;
    auto sending = send_get(state, address, headers);
    auto sent = co_await std::move(sending);
    final_failure = false;
    if (!sent) {
        final_failure = sent.error().kind == PartFailure::Kind::Stopped;
        co_return std::unexpected(std::move(sent.error()));
    }
    const std::uint16_t status = (*sent)->answer().status;
    final_failure = true;
    if (is_refusal(status))
        co_return std::unexpected(
            PartFailure::refused(fmt::format("the server refused the playlist ({})", status)));
    if (status < 200 || status > 299) {
        final_failure = false;
        co_return std::unexpected(
            PartFailure::failed(fmt::format("the server answered {} for the playlist", status)));
    }
    std::string body;
    while (true) {
        auto piece = co_await next_piece(state, **sent);
        if (!piece) {
            final_failure = piece.error().kind == PartFailure::Kind::Stopped;
            co_return std::unexpected(std::move(piece.error()));
        }
        if (piece->empty()) break;
        state.bytes_fetched.fetch_add(piece->size());
        body += *piece;
        // final_failure is still true from above, so an overlong playlist isn't fetched again. The
        // check follows the append, so the text may pass 8 MiB by one piece before it ends.
        if (body.size() > kMostPlaylistBytes)
            co_return std::unexpected(PartFailure::failed("the playlist is too long"));
    }
    co_return platform::lossy_utf8(body);
}

}  // namespace

asio::awaitable<std::expected<std::string, PartFailure>> fetch_playlist(
    std::shared_ptr<PartServerState> state, std::string address, net::HeaderPairs headers) {
    engine::remove_header(headers, "Range");
    std::uint32_t attempt = 0;
    while (true) {
        bool final_failure = false;
        auto fetched = co_await playlist_attempt(*state, address, headers, final_failure);
        // The success test comes first, because playlist_attempt leaves the flag true on success
        // too. A refusal goes back to the caller, which has to get a fresh address itself.
        if (fetched || final_failure || attempt >= retry_cap(*state)) co_return fetched;
        ++attempt;
        if (!co_await platform::sleep_for(retry_pause(*state), state->stop))
            co_return std::unexpected(PartFailure::stopped());
    }
}

}  // namespace kzo::tools
