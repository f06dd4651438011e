#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/ip/address_v4.hpp>
#include <asio/use_awaitable.hpp>

#include <openssl/crypto.h>

#include <fmt/format.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <system_error>

#include "engine/failure/failure_texts.hpp"
#include "engine/net/http/cookie_jar.hpp"
#include "engine/net/http/request.hpp"
#include "engine/resolve/answer.hpp"
#include "platform/text/text.hpp"
#include "tools/pieces/piece_cipher.hpp"
#include "tools/pieces/piece_job.hpp"

namespace kzo::tools {

namespace fs = std::filesystem;
using namespace asio::experimental::awaitable_operators;

namespace {

constexpr int kMostRedirects = 5;
// A key is 16 bytes; an answer past this is not read further.
constexpr std::size_t kMostKeyBytes = 65536;

using Kind = PieceFailure::Kind;

PieceFailure failure(Kind kind, TransferCause cause, std::optional<Fetched> about = std::nullopt) {
    return PieceFailure{kind, TransferFailure{std::move(cause), about, std::nullopt}, std::nullopt};
}
PieceFailure stopped() {
    return PieceFailure{Kind::Stopped, std::nullopt, std::nullopt};
}
PieceFailure engine_failure(engine::DownloadFailure cause, std::optional<Fetched> about = std::nullopt) {
    return failure(Kind::Other, transfer_failure::Engine{std::move(cause)}, about);
}

bool is_redirect(std::uint16_t status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool is_web(const net::Url& url) {
    return url.scheme() == "http" || url.scheme() == "https";
}

std::string host_or_mark(const net::Url& url) {
    return url.host().empty() ? std::string("?") : url.host();
}

struct Held {
    StrandLock& lock;
    ~Held() { lock.unlock(); }
};

// One request and at most five redirects, each hop's headers as carry_headers_to lets them go.
asio::awaitable<std::expected<PieceAnswer, PieceFailure>> send_plain(PieceJob& job, net::Url url,
                                                                     net::HeaderPairs headers,
                                                                     Fetched label) {
    for (int hop = 0;; ++hop) {
        auto request = job.client->request_for(url);
        if (!request) co_return std::unexpected(engine_failure(std::move(request.error())));
        request->headers = headers;
        // Eight connections open one piece after another: each holds one slice until its worker reads.
        request->held_before_reading = 64 * 1024;
        if (!net::header_value(headers, "User-Agent"))
            request->headers.emplace_back("User-Agent", job.options.effective_user_agent());
        if (job.cancel.is_cancelled()) co_return std::unexpected(stopped());
        auto opening = job.client->open(std::move(*request));
        auto cancelled = job.cancel.wait();
        auto race = co_await (std::move(opening) || std::move(cancelled));
        if (race.index() == 1) co_return std::unexpected(stopped());
        auto opened = std::move(std::get<0>(race));
        if (!opened) {
            if (opened.error().get<net::fail::Cancelled>()) co_return std::unexpected(stopped());
            co_return std::unexpected(engine_failure(std::move(opened.error())));
        }
        const net::TransportAnswer& head = (*opened)->answer();
        if (is_redirect(head.status)) {
            auto location = net::header_value(head.headers, "Location");
            std::optional<net::Url> next = location ? net::Url::join(url, *location) : std::nullopt;
            if (!next || !is_web(*next))
                co_return std::unexpected(failure(Kind::Other, transfer_failure::RedirectNowhere{}, label));
            if (hop >= kMostRedirects)
                co_return std::unexpected(failure(Kind::Other, transfer_failure::TooManyRedirects{}, label));
            headers = engine::carry_headers_to(headers, url, *next);
            url = std::move(*next);
            continue;
        }
        PieceAnswer answer;
        answer.status = head.status;
        answer.headers = head.headers;
        answer.length = head.content_length;
        answer.plain = std::move(*opened);
        co_return answer;
    }
}

bool refused_as_bot(std::uint16_t status, const net::HeaderPairs& headers) {
    return status == 412 || engine::is_bot_check(status, headers);
}

asio::awaitable<std::expected<PieceAnswer, PieceFailure>> send_browser(
    PieceJob& job, std::shared_ptr<net::BrowserLikeClient> client, net::Url url, net::HeaderPairs headers,
    Fetched label) {
    auto sending = engine::send_browser_like_request(std::move(headers), std::move(url), std::move(client),
                                                     job.cancel, true);
    auto sent = co_await std::move(sending);
    if (!sent) {
        if (sent.error().get<net::fail::Cancelled>()) co_return std::unexpected(stopped());
        co_return std::unexpected(engine_failure(std::move(sent.error()), label));
    }
    if (refused_as_bot(sent->status, sent->headers))
        co_return std::unexpected(failure(Kind::BotCheck, transfer_failure::BotCheck{sent->status}, label));
    PieceAnswer answer;
    answer.status = sent->status;
    answer.headers = sent->headers;
    answer.length = sent->length;
    answer.browser.emplace(std::move(*sent));
    co_return answer;
}

// A sentence for each thing fetched, as its name is no value to word alone.
std::string_view refused_as_program(Fetched label) {
    switch (label) {
        case Fetched::File:
            return "{host} refused the file as a program's ({status}); the pieces go on the way a browser "
                   "connects";
        case Fetched::Key:
            return "{host} refused the key as a program's ({status}); the pieces go on the way a browser "
                   "connects";
        case Fetched::Piece:
            break;
    }
    return "{host} refused the piece as a program's ({status}); the pieces go on the way a browser connects";
}

std::shared_ptr<net::BrowserLikeClient> current_browser(PieceJob& job) {
    std::lock_guard lock(job.browser_mutex);
    return job.browser_client;
}

// The client the way a browser connects, made once per download; none when it cannot be made (logged).
std::shared_ptr<net::BrowserLikeClient> switch_to_browser(PieceJob& job, const net::Url& url, Fetched label,
                                                          std::uint16_t status) {
    std::lock_guard lock(job.browser_mutex);
    if (job.browser_client) return job.browser_client;
    auto made = engine::browser_like_client(job.strand, job.options, url);
    if (!made) {
        push_piece_line(
            *job.state, "{host}, asked the way a browser connects: {failure}",
            {{"host", host_or_mark(url)}, {"failure", run_line_error_text(engine::RunError(made.error()))}});
        return nullptr;
    }
    push_piece_line(*job.state, refused_as_program(label),
                    {{"host", host_or_mark(url)}, {"status", std::to_string(status)}});
    job.browser_client = std::move(*made);
    return job.browser_client;
}

}  // namespace

asio::awaitable<void> StrandLock::lock() {
    if (!held_) {
        held_ = true;
        co_return;
    }
    auto timer = std::make_shared<asio::steady_timer>(executor_, asio::steady_timer::time_point::max());
    waiting_.push_back(timer);
    // The holder hands the lock over by cancelling this wait; held_ stays set.
    co_await timer->async_wait(asio::experimental::as_tuple(asio::use_awaitable));
}

void StrandLock::unlock() {
    if (waiting_.empty()) {
        held_ = false;
        return;
    }
    auto next = std::move(waiting_.front());
    waiting_.pop_front();
    next->cancel();
}

std::string registrable_domain(const std::string& host) {
    std::string lower;
    for (const char c : host) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    while (!lower.empty() && lower.back() == '.') lower.pop_back();
    asio::error_code ec;
    const bool literal = lower.starts_with('[') || (asio::ip::make_address_v4(lower, ec), !ec);
    if (literal || lower.empty()) return lower;
    // The longest public suffix decides: the registrable domain is it and one label more.
    std::size_t at = 0, previous = std::string::npos;
    for (;;) {
        if (net::is_public_suffix(std::string_view(lower).substr(at)))
            return previous == std::string::npos ? lower : lower.substr(previous);
        const std::size_t dot = lower.find('.', at);
        if (dot == std::string::npos) return lower;
        previous = at;
        at = dot + 1;
    }
}

net::HeaderPairs headers_for_piece(const net::HeaderPairs& headers, const net::Url& stream,
                                   const net::Url& to) {
    const bool leaves_https = stream.scheme() == "https" && to.scheme() != "https";
    const bool same_site =
        !stream.host().empty() && registrable_domain(stream.host()) == registrable_domain(to.host());
    if (same_site && !leaves_https) return headers;
    net::HeaderPairs out;
    for (const auto& header : headers) {
        if (platform::equal_ignoring_ascii_case(header.first, "Cookie") ||
            platform::equal_ignoring_ascii_case(header.first, "Authorization") ||
            platform::equal_ignoring_ascii_case(header.first, "Proxy-Authorization"))
            continue;
        out.push_back(header);
    }
    return out;
}

fs::path PieceJob::piece_path(std::uint64_t index) const {
    if (files) return index < files->size() ? (*files)[index] : fs::path();
    return piece_file_name(pieces_folder, index);
}

std::string range_header(const ByteRange& range) {
    const std::uint64_t length = std::max<std::uint64_t>(range.length, 1);
    return fmt::format("bytes={}-{}", range.start, range.start + length - 1);
}

PieceFailure classify_status(std::uint16_t status, Fetched label, std::optional<std::uint64_t> wait) {
    const transfer_failure::Answered answered{status};
    if (status == 401 || status == 403 || status == 404 || status == 410)
        return failure(Kind::Expired, answered, label);
    if (status == 429 || status == 503) {
        PieceFailure busy = failure(Kind::Busy, answered, label);
        busy.wait = wait;
        return busy;
    }
    return failure(Kind::Other, answered, label);
}

std::string piece_failure_text(const PieceFailure& failure) {
    return failure.failure ? run_line_error_text(transfer_failure_error(*failure.failure)) : std::string();
}

std::string piece_failure_log_text(const PieceFailure& failure) {
    return failure.failure ? transfer_failure_text(*failure.failure) : std::string();
}

std::optional<std::uint64_t> retry_after_secs(const net::HeaderPairs& headers) {
    auto value = net::header_value(headers, "Retry-After");
    if (!value) return std::nullopt;
    for (const char c : *value) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 || byte > 0x7e) && byte != '\t') return std::nullopt;
    }
    std::string_view text = platform::trim_ascii_whitespace(*value);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t seconds = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return seconds;
}

asio::awaitable<std::expected<PieceAnswer, PieceFailure>> send_piece_request(PieceJob& job,
                                                                             std::string address,
                                                                             std::optional<ByteRange> range,
                                                                             Fetched label) {
    auto url = net::Url::parse(address);
    if (!url || !is_web(*url))
        co_return std::unexpected(failure(Kind::Other, transfer_failure::NotWebAddress{}, label));
    net::HeaderPairs headers = headers_for_piece(job.headers, job.origin, *url);
    if (range) engine::set_header(headers, "Range", range_header(*range));
    if (auto browser = current_browser(job)) {
        auto sending = send_browser(job, std::move(browser), *url, std::move(headers), label);
        co_return co_await std::move(sending);
    }
    auto sending = send_plain(job, *url, headers, label);
    auto plain = co_await std::move(sending);
    if (!plain || !refused_as_bot(plain->status, plain->headers)) co_return plain;
    auto browser = switch_to_browser(job, *url, label, plain->status);
    if (!browser) co_return plain;
    plain = {};
    auto again = send_browser(job, std::move(browser), *url, std::move(headers), label);
    co_return co_await std::move(again);
}

asio::awaitable<std::expected<std::string, engine::DownloadFailure>> next_body_chunk(PieceAnswer& answer) {
    if (answer.browser) {
        auto reading = engine::next_body_chunk(*answer.browser);
        co_return co_await std::move(reading);
    }
    if (!answer.plain) co_return std::string();
    auto reading = answer.plain->read();
    auto chunk = co_await std::move(reading);
    if (!chunk) co_return std::unexpected(engine::DownloadFailure(std::move(chunk.error())));
    co_return std::move(*chunk);
}

void give_back_chunk(PieceAnswer& answer, std::string chunk) {
    if (answer.plain) answer.plain->give_back(std::move(chunk));
}

std::expected<void, platform::IoError> save_piece(const fs::path& part, const std::vector<std::uint8_t>& data,
                                                  const fs::path& path) {
    std::FILE* out = std::fopen(part.c_str(), "wb");
    if (!out) return std::unexpected(system_failure(errno));
    const bool written = data.empty() || std::fwrite(data.data(), 1, data.size(), out) == data.size();
    const int write_error = errno;
    if (std::fclose(out) != 0 || !written)
        return std::unexpected(system_failure(written ? errno : write_error));
    std::error_code ec;
    fs::rename(part, path, ec);
    if (ec) return std::unexpected(system_failure(ec));
    return {};
}

namespace {

// Reads the key's answer whole, racing the stop; nothing of it is counted or limited.
asio::awaitable<std::expected<std::array<std::uint8_t, 16>, PieceFailure>> fetch_key(
    PieceJob& job, const std::string& address) {
    auto sending = send_piece_request(job, address, std::nullopt, Fetched::Key);
    auto sent = co_await std::move(sending);
    if (!sent) co_return std::unexpected(std::move(sent.error()));
    if (sent->status < 200 || sent->status > 299)
        co_return std::unexpected(
            classify_status(sent->status, Fetched::Key, retry_after_secs(sent->headers)));
    std::vector<std::uint8_t> body;
    for (;;) {
        auto reading = next_body_chunk(*sent);
        auto cancelled = job.cancel.wait();
        auto race = co_await (std::move(reading) || std::move(cancelled));
        if (race.index() == 1) co_return std::unexpected(stopped());
        auto chunk = std::move(std::get<0>(race));
        if (!chunk) co_return std::unexpected(engine_failure(std::move(chunk.error()), Fetched::Key));
        if (chunk->empty()) break;
        body.insert(body.end(), chunk->begin(), chunk->end());
        if (body.size() > kMostKeyBytes)
            co_return std::unexpected(failure(Kind::Expired, transfer_failure::KeySize{kMostKeyBytes, true}));
    }
    auto key = key_from_answer(body);
    if (!key) co_return std::unexpected(failure(Kind::Expired, key.error()));
    co_return *key;
}

}  // namespace

asio::awaitable<std::expected<std::array<std::uint8_t, 16>, PieceFailure>> piece_key(PieceJob& job,
                                                                                     const PieceKey& key) {
    co_await job.key_lock.lock();
    Held held{job.key_lock};
    auto found = job.keys.find(key.address);
    if (found == job.keys.end()) {
        auto fetching = fetch_key(job, key.address);
        auto fetched = co_await std::move(fetching);
        if (!fetched) co_return std::unexpected(std::move(fetched.error()));
        found = job.keys.emplace(key.address, *fetched).first;
        OPENSSL_cleanse(fetched->data(), fetched->size());
    }
    co_return found->second;
}

}  // namespace kzo::tools
