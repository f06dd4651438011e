#include "remote/http_server/http_serve.hpp"

#include <asio/experimental/awaitable_operators.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "remote/http_server/message_codec.hpp"

namespace kzo::http_server {

using namespace asio::experimental::awaitable_operators;

namespace {

using Status = RequestParser::Status;
constexpr std::size_t kChunk = 16 * 1024;

bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] + 32) : a[i];
        char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] + 32) : b[i];
        if (x != y) return false;
    }
    return true;
}

// The stream and the bytes read past what the parser took.
struct Feed {
    ByteStream& stream;
    std::string pending;
    bool ended = false;
    bool unread = false;  // the last answer closes the connection before its request was read whole
};

// A client that sends its whole body before it reads (an upload past its limit, 20 MB say) reads the answer
// only once it is done: what it sends is read and dropped, never kept, up to these bounds.
constexpr std::chrono::milliseconds kDrainFor{10000};
constexpr std::chrono::milliseconds kDrainQuiet{1000};
constexpr std::size_t kMostDrained = std::size_t{64} << 20;

enum class Read { Got, Ended, TimedOut, Stopped };

asio::awaitable<Read> read_more(Feed& feed, std::optional<std::chrono::milliseconds> limit,
                                const platform::CancelToken* stop) {
    std::string chunk(kChunk, '\0');
    std::pair<std::error_code, std::size_t> got;
    if (limit) {
        asio::steady_timer timer(co_await asio::this_coro::executor, *limit);
        if (stop) {
            auto raced = co_await (feed.stream.read_some(asio::buffer(chunk)) ||
                                   timer.async_wait(asio::use_awaitable) || stop->wait());
            if (raced.index() != 0) co_return raced.index() == 1 ? Read::TimedOut : Read::Stopped;
            got = std::get<0>(raced);
        } else {
            auto raced = co_await (feed.stream.read_some(asio::buffer(chunk)) ||
                                   timer.async_wait(asio::use_awaitable));
            if (raced.index() != 0) co_return Read::TimedOut;
            got = std::get<0>(raced);
        }
    } else {
        got = co_await feed.stream.read_some(asio::buffer(chunk));
    }
    if (got.first || got.second == 0) {
        feed.ended = true;
        co_return Read::Ended;
    }
    feed.pending.append(chunk.data(), got.second);
    co_return Read::Got;
}

// Puts what is pending into the parser until it wants more bytes or stops.
Status put_pending(RequestParser& parser, Feed& feed) {
    for (;;) {
        if (feed.pending.empty()) return parser.done() ? Status::Done : Status::NeedMore;
        std::size_t used = 0;
        const Status status = parser.put(feed.pending, used);
        feed.pending.erase(0, used);
        if (status != Status::NeedMore || used == 0) return status;
    }
}

asio::awaitable<bool> answer(ByteStream& stream, const Response& response, bool head_only, bool close) {
    const std::string bytes = serialize_response(response, head_only, close);
    const std::error_code failed = co_await stream.write_all(asio::buffer(bytes));
    co_return !failed && !close;
}

// Reads the body the service asked for; the answer to send and whether the connection may go on.
asio::awaitable<std::pair<Response, bool>> read_body(RequestParser& parser, Feed& feed,
                                                     const RequestHead& head, NeedBody& need) {
    auto refuse = [&](unsigned status, std::string why) {
        Response r = text_response(status, "Failed to buffer the request body: " + why);
        return need.refused ? need.refused(std::move(r)) : r;
    };
    if (auto length = parser.content_length(); length && *length > need.limit)
        co_return std::pair(refuse(413, "length limit exceeded"), false);
    parser.start_body(need.limit);
    for (;;) {
        Status status = put_pending(parser, feed);
        if (status == Status::Done || parser.done()) break;
        if (status == Status::BodyLimit) co_return std::pair(refuse(413, "length limit exceeded"), false);
        if (status != Status::NeedMore) co_return std::pair(refuse(400, parser.error_text()), false);
        if (co_await read_more(feed, std::nullopt, nullptr) != Read::Got) {
            if (parser.put_eof() != Status::Done)
                co_return std::pair(refuse(400, "error reading a body from connection"), false);
            break;
        }
    }
    Request request{head, parser.take_body()};
    const bool keep = parser.keep_alive();
    co_return std::pair(co_await need.then(std::move(request)), keep);
}

// One request and its answer; false when the connection ends after it.
asio::awaitable<bool> serve_one(Feed& feed, Service& service, const platform::CancelToken& stop,
                                const ServeOptions& options) {
    RequestParser parser(options.head_limit);
    const auto started = std::chrono::steady_clock::now();
    for (;;) {
        // HTTP/2 is not offered: its preface ends the connection without an answer.
        if (feed.pending.starts_with("PRI * HTTP/2")) co_return false;
        const Status status = put_pending(parser, feed);
        if (parser.head_done()) break;
        if (status == Status::HeadLimit || feed.pending.size() > options.head_limit) {
            feed.unread = true;
            co_await answer(feed.stream, text_response(431, ""), false, true);
            co_return false;
        }
        if (status != Status::NeedMore) {
            feed.unread = true;
            co_await answer(feed.stream, text_response(400, ""), false, true);
            co_return false;
        }
        const auto left = options.head_timeout - std::chrono::duration_cast<std::chrono::milliseconds>(
                                                     std::chrono::steady_clock::now() - started);
        if (left.count() <= 0) co_return false;
        const bool between = feed.pending.empty();
        if (between && stop.is_cancelled()) co_return false;
        if (co_await read_more(feed, left, between ? &stop : nullptr) != Read::Got) co_return false;
    }
    const RequestHead head = parser.head();
    const bool head_only = head.method == "HEAD";
    Decision decision = co_await service.on_head(head);
    if (auto* ready = std::get_if<Response>(&decision)) {
        const bool close = head.has_body || !parser.keep_alive() || stop.is_cancelled();
        feed.unread = head.has_body;
        co_return co_await answer(feed.stream, *ready, head_only, close);
    }
    auto [response, go_on] = co_await read_body(parser, feed, head, std::get<NeedBody>(decision));
    feed.unread = !parser.done();
    co_return co_await answer(feed.stream, response, head_only, !go_on || stop.is_cancelled());
}

// Closing with the client's bytes unread resets the connection, and the client may then lose the answer it
// has not read yet: the sending side ends first, so the client sees the answer whole, and what it still
// sends is read and dropped for a short while before the close.
asio::awaitable<void> drain_unread(Feed& feed) {
    const auto until = std::chrono::steady_clock::now() + kDrainFor;
    std::size_t drained = 0;
    while (!feed.ended && drained < kMostDrained) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        if (co_await read_more(feed, std::min(left, kDrainQuiet), nullptr) != Read::Got) break;
        drained += feed.pending.size();
        feed.pending.clear();
    }
}

}  // namespace

std::optional<std::string_view> RequestHead::header(std::string_view name) const {
    for (const auto& [key, value] : headers)
        if (same_name(key, name)) return std::string_view(value);
    return std::nullopt;
}

void Response::set(std::string_view name, std::string value) {
    std::erase_if(headers, [&](const auto& h) { return same_name(h.first, name); });
    headers.emplace_back(std::string(name), std::move(value));
}

Response text_response(unsigned status, std::string text) {
    Response r;
    r.status = status;
    if (!text.empty()) r.headers.emplace_back("content-type", "text/plain; charset=utf-8");
    r.body = std::move(text);
    return r;
}

asio::awaitable<void> serve_http(ByteStream& stream, Service& service, platform::CancelToken stop,
                                 ServeOptions options) {
    Feed feed{stream, {}, false};
    try {
        while (co_await serve_one(feed, service, stop, options)) {
        }
    } catch (const std::exception&) {
        // A failed step ends this connection only.
    }
    try {
        if (feed.unread) {
            co_await stream.end_sending();
            co_await drain_unread(feed);
        } else {
            co_await stream.shutdown();
        }
    } catch (const std::exception&) {
        // The close below ends the connection all the same.
    }
    stream.close();
}

HeadParse parse_head(std::string_view bytes, std::size_t head_limit) {
    RequestParser parser(head_limit);
    HeadParse out;
    const Status status = parser.put(bytes, out.consumed);
    if (parser.head_done()) {
        out.head = parser.head();
        return out;
    }
    if (status == Status::HeadLimit)
        out.refusal = 431;
    else if (status != Status::NeedMore)
        out.refusal = 400;
    return out;
}

}  // namespace kzo::http_server
