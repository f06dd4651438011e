// One request to the part server, from its head to the end of its answer; and the playlist rewriting.

#include <fmt/format.h>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>
#include <asio/write.hpp>

#include <array>
#include <deque>

#include "platform/text/text.hpp"
#include "tools/partserve/part_request.hpp"
#include "tools/partserve/part_server.hpp"
#include "tools/partserve/range_fetch.hpp"

namespace kzo::tools {

using partserve::FetchOutcome;

namespace {

using namespace asio::experimental::awaitable_operators;
using asio::ip::tcp;
using Kind = FetchOutcome::Kind;
// With this token a failed operation returns its error code in a tuple instead of throwing, so
// each caller has to look at ec itself.
constexpr auto kTuple = asio::experimental::as_tuple(asio::use_awaitable);
// Sizes in bytes: the first piece is 256 KiB, and the read-ahead chunks after it grow from 512 KiB
// to 1 MiB. A small first piece lets the answer begin early.
constexpr std::uint64_t kFirstPiece = 262144;
constexpr std::uint64_t kFirstChunk = 524288;
constexpr std::uint64_t kLargestChunk = 1048576;

// The bytes are only viewed, so the caller must keep them alive until the write ends. That is why
// answers are put into named locals before the call.
asio::awaitable<bool> write_all(tcp::socket& socket, std::string_view bytes) {
    if (bytes.empty()) co_return true;
    auto [ec, n] = co_await asio::async_write(socket, asio::buffer(bytes.data(), bytes.size()), kTuple);
    co_return !ec;
}

// Used for body bytes; heads and error answers go through write_all and are not counted. A write
// that breaks off adds nothing, even if part of it went out.
asio::awaitable<bool> write_counted(tcp::socket& socket, PartServerState& state, std::string_view bytes) {
    const bool ok = co_await write_all(socket, bytes);
    if (!ok) co_return false;
    state.bytes_sent.fetch_add(bytes.size());
    co_return true;
}

// The head without its blank line, or none when the client gave no complete, readable head in time.
asio::awaitable<std::optional<std::string>> read_part_head(tcp::socket& socket,
                                                           const PartServerState& state) {
    // The timer is set once, before the first read, so it limits the whole head. A client that
    // sends one byte at a time gains no extra time.
    asio::steady_timer deadline(co_await asio::this_coro::executor, state.head_time);
    // The coroutine uses the captures of the lambda after it has been suspended, so the lambda
    // must be a named object that outlives it.
    auto reading = [&socket]() -> asio::awaitable<std::optional<std::string>> {
        std::string head;
        std::array<char, 1024> chunk{};
        while (true) {
            auto [ec, n] = co_await socket.async_read_some(asio::buffer(chunk), kTuple);
            if (ec || n == 0) co_return std::nullopt;
            head.append(chunk.data(), n);
            // The whole head is searched after each read, because the blank line may be split over
            // two reads. Whatever follows it is dropped.
            if (const std::size_t end = head.find("\r\n\r\n"); end != std::string::npos) {
                head.resize(end);
                co_return head;
            }
            // Checked after the search, so a head that is completed by the read that crosses the
            // limit is still accepted.
            if (head.size() > kPartHeadLimit) co_return std::nullopt;
        }
    };
    // Whichever finishes first cancels the other. Index 1 means that the time ran out before the
    // head was complete.
    auto raced = co_await (reading() || deadline.async_wait(kTuple));
    if (raced.index() == 1) co_return std::nullopt;
    auto head = std::move(std::get<0>(raced));
    if (!head || !platform::is_valid_utf8(*head)) co_return std::nullopt;
    co_return head;
}

// One read-ahead chunk, fetched by a task of its own; its result is taken in order.
struct Chunk {
    // Both ends are inclusive, so a chunk holds end - start + 1 bytes.
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    // Empty until the fetch is over, and still empty afterwards if the fetch threw.
    std::optional<FetchOutcome> result;
    // Used as a signal for "finished", whether the fetch went well or not; it does not stop the
    // fetch.
    platform::CancelToken done;
};

// The task shares ownership of the state and the chunk, so it can finish even after the sender has
// left and dropped its queue.
asio::awaitable<void> fetch_range_task(std::shared_ptr<PartServerState> state, std::uint64_t index,
                                       std::shared_ptr<Chunk> chunk) {
    try {
        chunk->result = co_await proxy_range_request(state, index, chunk->start, chunk->end);
    } catch (...) {
        // An exception must end here: if it left the task, done would not be signalled and the
        // sender would go on waiting for this chunk.
        chunk->result.reset();
    }
    // Must come after the result is stored, as the sender reads the result as soon as it sees the
    // signal.
    chunk->done.cancel();
}

// Waits for the chunk while reading (and dropping) what the client sends; false when the client went away.
asio::awaitable<bool> await_chunk(tcp::socket& socket, Chunk& chunk) {
    std::array<char, 512> sink{};
    while (!chunk.done.is_cancelled()) {
        // The read is there to notice that the client has gone while nothing is being written. If
        // the client sends something, the bytes are dropped and both waits start again.
        auto raced = co_await (chunk.done.wait() || socket.async_read_some(asio::buffer(sink), kTuple));
        if (raced.index() == 0) break;
        auto [ec, n] = std::get<1>(raced);
        // The end of the client's stream counts as leaving, even if it closed just its sending
        // side.
        if (ec || n == 0) co_return false;
    }
    co_return true;
}

struct ReadAhead {
    std::uint64_t index = 0;
    std::uint64_t next = 0;
    std::uint64_t last = 0;
    // The last position up to which large parallel chunks are used; with no value there is no such
    // limit.
    std::optional<std::uint64_t> bound;
};

// The rest of a ranged answer after its first piece: chunks fetched ahead in parallel, written in order.
asio::awaitable<void> send_read_ahead(tcp::socket& socket, std::shared_ptr<PartServerState> state,
                                      ReadAhead plan) {
    // At least one fetch even if the option is 0, and at most six at once.
    const std::uint64_t parallel = std::clamp<std::uint64_t>(state->options.connections, 1, 6);
    std::uint64_t size = kFirstChunk;
    std::uint64_t done = 0;
    std::deque<std::shared_ptr<Chunk>> queue;
    while (true) {
        // Beyond the bound the read-ahead shrinks to one piece of 256 KiB at a time. This is
        // decided once per round, so chunks queued in the same round may still run past the bound.
        const bool small = plan.bound && *plan.bound < plan.next;
        // The number of parallel fetches grows by one with each chunk delivered, so a client that
        // leaves early has caused little fetching. Older chunks count too: past the bound, nothing
        // new is asked for until the queue is empty.
        const std::uint64_t limit = small ? 1 : std::min(parallel, done + 1);
        while (queue.size() < limit && plan.next <= plan.last) {
            auto chunk = std::make_shared<Chunk>();
            chunk->start = plan.next;
            // With next = 262144 the first chunk is 262144 to 786431 and the second, twice as
            // large, is 786432 to 1835007. The last one is cut at plan.last.
            chunk->end = std::min(plan.next + (small ? kFirstPiece : size) - 1, plan.last);
            asio::co_spawn(state->strand, fetch_range_task(state, plan.index, chunk), asio::detached);
            queue.push_back(chunk);
            // The next chunk begins right behind this one, so the written answer has neither gaps
            // nor repeats.
            plan.next = chunk->end + 1;
            if (!small) size = std::min(size * 2, kLargestChunk);
        }
        // The loop above adds at least one chunk to an empty queue while bytes remain, so an empty
        // queue means that all of them were sent.
        if (queue.empty()) co_return;
        std::shared_ptr<Chunk> chunk = queue.front();
        queue.pop_front();
        const bool ok = co_await await_chunk(socket, *chunk);
        // Leaving here drops the queue, but fetches already under way run to their end and their
        // results are unused.
        if (!ok || !chunk->result) co_return;
        const FetchOutcome& outcome = *chunk->result;
        if (outcome.kind == Kind::Data || outcome.kind == Kind::DataWithTotal ||
            outcome.kind == Kind::WholeAnswer) {
            // The client was already promised a length and later chunks start at fixed positions,
            // so each chunk must have exactly the size asked for. A whole answer does not match
            // the range either. No error status can follow the head, so the answer just ends.
            if (outcome.kind == Kind::WholeAnswer || outcome.bytes.size() != chunk->end - chunk->start + 1) {
                record_part_request(*state, "the server's answer came short");
                co_return;
            }
            const bool written = co_await write_counted(socket, *state, outcome.bytes);
            if (!written) co_return;
            ++done;
            continue;
        }
        if (std::optional<PartFailure> failure = fetch_failure(outcome))
            record_part_failure(*state, *failure);
        co_return;
    }
}

// Streams an answer's body through the limiters to the client; a body failure, if any (a stop is none).
asio::awaitable<std::optional<PartFailure>> stream_body(tcp::socket& socket, PartServerState& state,
                                                        net::Exchange& body) {
    while (true) {
        auto piece = co_await next_piece(state, body);
        // A stop is reported like a normal end, so that callers do not record it as a failure.
        if (!piece)
            co_return piece.error().kind == PartFailure::Kind::Stopped ? std::nullopt
                                                                       : std::optional(piece.error());
        // An empty piece marks the end of the body.
        if (piece->empty()) co_return std::nullopt;
        // The wait comes before the write, so a limit on the rate also slows the next fetch. The
        // piece is counted as fetched even if the client no longer takes it.
        co_await pass_limiters(state, piece->size());
        state.bytes_fetched.fetch_add(piece->size());
        const bool ok = co_await write_counted(socket, state, *piece);
        if (!ok) co_return std::nullopt;
    }
}

// For a source that answers with the whole file instead of the range. The client then gets status
// 200 from byte 0, whatever range it asked for. The outcome is taken by value, so the open
// exchange lives as long as this coroutine, and the reference to its answer with it.
asio::awaitable<void> pass_through(tcp::socket& socket, std::shared_ptr<PartServerState> state,
                                   FetchOutcome outcome, bool is_head) {
    const auto& answer = outcome.answer->answer();
    const std::string type =
        visible_header(answer.headers, "Content-Type").value_or("application/octet-stream");
    // Without a known length the client learns the end of the body from the closing of the
    // connection.
    const std::string length =
        answer.content_length ? fmt::format("Content-Length: {}\r\n", *answer.content_length) : std::string();
    const std::string head =
        fmt::format("HTTP/1.1 200 OK\r\nContent-Type: {}\r\n{}Connection: close\r\n\r\n", type, length);
    const bool ok = co_await write_all(socket, head);
    if (!ok || is_head) co_return;
    auto failure = co_await stream_body(socket, *state, *outcome.answer);
    if (failure) record_part_failure(*state, std::move(*failure));
}

// A source without a known size asked for whole: the rest after the first piece in one open request.
asio::awaitable<void> stream_rest(tcp::socket& socket, std::shared_ptr<PartServerState> state,
                                  std::uint64_t index, std::uint64_t next) {
    auto opening = open_rest(state, index, next);
    auto rest = co_await std::move(opening);
    // The head and the first piece have gone out by now, so the failure can be recorded but not
    // told to the client.
    if (!rest) {
        record_part_failure(*state, std::move(rest.error()));
        co_return;
    }
    auto failure = co_await stream_body(socket, *state, **rest);
    if (failure) record_part_failure(*state, std::move(*failure));
}

// Answers in stages: check the range against a known size, fetch a first piece, build the head
// from what it reveals, then send the rest by read-ahead or, without a known length, as one
// stream.
asio::awaitable<void> media_answer(tcp::socket& socket, std::shared_ptr<PartServerState> state,
                                   const PartRequest& request) {
    std::optional<std::uint64_t> total;
    std::optional<std::uint64_t> bound;
    {
        // The values are copied and the lock is released before the next co_await. A suspended
        // coroutine must not hold it, as other tasks would block and it might resume on another
        // thread.
        std::lock_guard lock(state->sources_mutex);
        total = state->sources[request.index].total_length;
        bound = state->sources[request.index].readahead_bound;
    }
    if (total) {
        // With the size known from an earlier request, a range that cannot be met is refused
        // without asking the source.
        const auto known = media_answer_head(request, total, 0, {});
        if (!known) {
            const std::string answer = status_answer("416 Range Not Satisfiable");
            co_await write_all(socket, answer);
            co_return;
        }
        // An empty file needs no fetch, and the subtraction *total - 1 further down relies on the
        // size not being 0.
        if (*total == 0) {
            const std::string answer = known->head;
            co_await write_all(socket, answer);
            co_return;
        }
    }
    // The end is inclusive and the nearest limit wins. From byte 1000 it is 1000 + 262144 - 1 =
    // 263143; a closed range to 1999 lowers it to 1999, and a size of 5000 would cap it at 4999.
    std::uint64_t first_end = request.start + kFirstPiece - 1;
    if (request.range == PartRequest::Range::Closed) first_end = std::min(first_end, request.end);
    if (total) first_end = std::min(first_end, *total - 1);
    // Done for a HEAD request too, because the type and perhaps the size become known only from
    // this answer.
    FetchOutcome first = co_await proxy_range_request(state, request.index, request.start, first_end);
    if (first.kind == Kind::PastEnd) {
        const std::string answer = status_answer("416 Range Not Satisfiable");
        co_await write_all(socket, answer);
        co_return;
    }
    if (first.kind == Kind::Refused || first.kind == Kind::Failed) {
        // The client gets a 502 in either case; a failure is recorded only if the outcome
        // describes one.
        if (std::optional<PartFailure> failure = fetch_failure(first)) record_part_failure(*state, *failure);
        {
            const std::string answer = status_answer("502 Bad Gateway");
            co_await write_all(socket, answer);
            co_return;
        }
    }
    if (first.kind == Kind::WholeAnswer) {
        co_await pass_through(socket, state, std::move(first), request.is_head);
        co_return;
    }
    if (first.total) {
        // Kept in the shared state, so that later requests for this source can be checked before
        // anything is fetched.
        total = first.total;
        std::lock_guard lock(state->sources_mutex);
        state->sources[request.index].total_length = total;
    }
    const auto head = media_answer_head(request, total, first.bytes.size(), first.content_type.value_or(""));
    if (!head) {
        const std::string answer = status_answer("416 Range Not Satisfiable");
        co_await write_all(socket, answer);
        co_return;
    }
    const bool ok = co_await write_all(socket, head->head);
    if (!ok || request.is_head) co_return;
    // The first piece may be longer than the answer; the surplus is cut off so that no more than
    // the announced length follows the head.
    if (head->length && *head->length < first.bytes.size())
        first.bytes.resize(static_cast<std::size_t>(*head->length));
    const bool sent = co_await write_counted(socket, *state, first.bytes);
    if (!sent || first.bytes.empty()) co_return;
    // The first byte not yet sent: a start of 1000 and a full first piece give 263144.
    const std::uint64_t next = request.start + first.bytes.size();
    // Without a length there is no last byte to plan chunks for, so the rest is read until the
    // source ends.
    if (!head->length) {
        co_await stream_rest(socket, state, request.index, next);
        co_return;
    }
    if (next > head->last) co_return;
    co_await send_read_ahead(socket, state, ReadAhead{request.index, next, head->last, bound});
}

// The playlist is fetched whole and rewritten before the head is sent, since the new addresses
// change its length. Until then a failure can still be answered with a 502.
asio::awaitable<void> playlist_answer(tcp::socket& socket, std::shared_ptr<PartServerState> state,
                                      std::uint64_t index, bool is_head) {
    std::string address;
    net::HeaderPairs headers;
    {
        std::lock_guard lock(state->sources_mutex);
        address = state->sources[index].address;
        headers = state->sources[index].headers;
    }
    auto fetched = co_await fetch_playlist(state, address, headers);
    // Only a refusal leads to a renewal, and there is just one second try, so a source that keeps
    // refusing cannot cause a loop.
    bool renewed = false;
    if (!fetched && fetched.error().kind == PartFailure::Kind::Refused)
        renewed = co_await refresh_source(state, index);
    if (renewed) {
        {
            // The copies made before the renewal may be out of date, so address and headers are
            // read again for the second try.
            std::lock_guard lock(state->sources_mutex);
            address = state->sources[index].address;
            headers = state->sources[index].headers;
        }
        fetched = co_await fetch_playlist(state, address, headers);
    }
    if (!fetched) {
        record_part_failure(*state, std::move(fetched.error()));
        {
            const std::string answer = status_answer("502 Bad Gateway");
            co_await write_all(socket, answer);
            co_return;
        }
    }
    std::uint64_t root = 0;
    {
        // Read once more after the fetch, during which other tasks could run. Address, headers and
        // root are taken under one lock and so belong together.
        std::lock_guard lock(state->sources_mutex);
        address = state->sources[index].address;
        headers = state->sources[index].headers;
        root = state->sources[index].root;
    }
    const std::string text = rewrite_playlist_lines(*state, *fetched, address, headers, root);
    const std::string head = fmt::format(
        "HTTP/1.1 200 OK\r\nContent-Type: application/vnd.apple.mpegurl\r\nContent-Length: {}\r\nConnection: "
        "close\r\n\r\n",
        text.size());
    const bool ok = co_await write_all(socket, head);
    if (!ok || is_head) co_return;
    (void)co_await write_counted(socket, *state, text);
}

// The colon is part of each prefix; without it EXT-X-MEDIA would also match EXT-X-MEDIA-SEQUENCE.
// EXT-X-STREAM-INF is not listed, as its address stands on a later line.
const char* const kPlaylistUriTags[] = {"EXT-X-MEDIA:", "EXT-X-I-FRAME-STREAM-INF:"};
const char* const kFileUriTags[] = {"EXT-X-KEY:", "EXT-X-SESSION-KEY:", "EXT-X-MAP:"};

// Three outcomes: true for a link to another playlist, false for a link to a file, and no value
// for a tag without a link to rewrite. Callers must test for a value first, as false is a valid
// kind.
std::optional<bool> uri_tag_kind(std::string_view tag) {
    for (const char* prefix : kPlaylistUriTags)
        if (tag.starts_with(prefix)) return true;
    for (const char* prefix : kFileUriTags)
        if (tag.starts_with(prefix)) return false;
    return std::nullopt;
}

// Gives no value when the base did not parse or the reference cannot be joined to it. A tag then
// stays as it was, while an address line is left out.
std::optional<std::string> local_for(PartServerState& state, const std::optional<net::Url>& base,
                                     std::string_view reference, const net::HeaderPairs& headers,
                                     std::uint64_t root, bool playlist) {
    if (!base) return std::nullopt;
    const auto resolved = net::Url::join(*base, reference);
    if (!resolved) return std::nullopt;
    return local_address_for(state, headers, root, resolved->serialize(), playlist);
}

// Replaces just the text between the quotes. In #EXT-X-KEY:METHOD=AES-128,URI="k.bin",IV=0x1 only
// k.bin changes; the method and the IV are copied. A line without a closed URI value comes back
// unchanged.
std::string rewrite_tag(PartServerState& state, std::string_view line, const std::optional<net::Url>& base,
                        const net::HeaderPairs& headers, std::uint64_t root, bool playlist) {
    const std::size_t at = line.find("URI=\"");
    if (at == std::string_view::npos) return std::string(line);
    // Skips the five characters of URI=" to reach the first character of the address.
    const std::size_t open = at + 5;
    const std::size_t close = line.find('"', open);
    if (close == std::string_view::npos) return std::string(line);
    const auto local = local_for(state, base, line.substr(open, close - open), headers, root, playlist);
    if (!local) return std::string(line);
    // The tail starts at the closing quote itself, so the quote is kept.
    return std::string(line.substr(0, open)) + *local + std::string(line.substr(close));
}

}  // namespace

std::string rewrite_playlist_lines(PartServerState& state, std::string_view text,
                                   const std::string& base_text, const net::HeaderPairs& headers,
                                   std::uint64_t root) {
    const std::optional<net::Url> base = net::Url::parse(base_text);
    std::string out;
    out.reserve(text.size() * 2);
    // Set by a stream tag and kept across blank lines and other tags until the next address line,
    // which is then registered as a playlist and not as a media file.
    bool variant = false;
    while (!text.empty()) {
        const std::size_t cut = text.find('\n');
        const std::string_view line = platform::trim_ascii_whitespace(text.substr(0, cut));
        // A last line without a line feed leaves an empty text, which ends the loop; the output
        // still gets a line feed after it.
        text = cut == std::string_view::npos ? std::string_view() : text.substr(cut + 1);
        if (line.empty()) {
            out += '\n';
        } else if (line.front() == '#') {
            const std::string_view tag = line.substr(1);
            if (tag.starts_with("EXT-X-STREAM-INF:")) variant = true;
            const auto kind = uri_tag_kind(tag);
            out += kind ? rewrite_tag(state, line, base, headers, root, *kind) : std::string(line);
            out += '\n';
        } else {
            // An address that cannot be made local is dropped rather than passed on. The flag is
            // cleared either way, so it cannot reach a later address.
            if (const auto local = local_for(state, base, line, headers, root, variant)) out += *local + '\n';
            variant = false;
        }
    }
    return out;
}

// Handles one request per connection: read the head, check it, then answer as playlist or as
// media. The caller must keep the socket alive until this coroutine ends.
asio::awaitable<void> serve_part(tcp::socket& socket, std::shared_ptr<PartServerState> state) {
    std::error_code ec;
    // Errors are put into ec and not looked at: the options affect speed, and the answer works
    // without them.
    socket.set_option(tcp::no_delay(true), ec);
    socket.set_option(asio::socket_base::send_buffer_size(131072), ec);
    const auto head = co_await read_part_head(socket, *state);
    // Without a readable head there is nothing to reply to, so the client gets no answer.
    if (!head) co_return;
    std::uint64_t count = 0;
    {
        std::lock_guard lock(state->sources_mutex);
        // Later code indexes the list without a check of its own. It relies on the parsed index
        // being below this count and on the list not shrinking afterwards.
        count = state->sources.size();
    }
    const auto parsed = parse_part_request(*head, state->token, count);
    if (const auto* refusal = std::get_if<std::string>(&parsed)) {
        const std::string answer = status_answer(*refusal);
        co_await write_all(socket, answer);
        co_return;
    }
    // A reference into parsed, which stays in this coroutine's frame until the answer below has
    // been sent.
    const PartRequest& request = std::get<PartRequest>(parsed);
    bool playlist = false;
    {
        std::lock_guard lock(state->sources_mutex);
        playlist = state->sources[request.index].is_playlist;
    }
    if (playlist)
        co_await playlist_answer(socket, state, request.index, request.is_head);
    else
        co_await media_answer(socket, state, request);
}

}  // namespace kzo::tools
