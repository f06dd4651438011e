#include "remote/listener.hpp"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/post.hpp>
#include <asio/ssl/stream.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <asio/write.hpp>

#include "platform/runtime/runtime.hpp"
#include "platform/text/text.hpp"
#include "remote/guard.hpp"
#include "remote/http_server/http_serve.hpp"
#include "remote/http_server/plain_http.hpp"
#include "remote/remote_server.hpp"
#include "remote/routes.hpp"

namespace kzo::remote {

namespace {

using namespace asio::experimental::awaitable_operators;
using asio::ip::tcp;
using TlsStream = asio::ssl::stream<tcp::socket>;
constexpr auto kTuple = asio::experimental::as_tuple(asio::use_awaitable);
constexpr std::size_t kPlainLimit = 8192;
constexpr std::size_t kPlainChunk = 1024;
constexpr std::size_t kWriteChunk = 64 * 1024;
// Established TLS connections waiting for the HTTP server to take them.
constexpr std::size_t kHandoffPlaces = 16;

// The TLS connection in service. A read waits up to `keep_alive` for a request, a head must be whole
// within `request_head` of its first byte, and any other read or write fails once it has made no progress
// for `idle`; every wait ends when the connection's seat is given up. The seat's phase follows.
class IdleStream final : public http_server::ByteStream {
  public:
    IdleStream(TlsStream stream, std::shared_ptr<Seat> seat, const RemoteTuning& tuning)
        : stream_(std::move(stream)), seat_(std::move(seat)), tuning_(tuning) {}

    asio::awaitable<std::pair<std::error_code, std::size_t>> read_some(asio::mutable_buffer buffer) override {
        if (sending_ended_) co_return co_await read_raw(buffer);
        const Phase phase = seat_->phase();
        auto limit = phase == Phase::Idle ? tuning_.keep_alive : tuning_.idle;
        if (phase == Phase::Heading)
            limit = std::min(limit, std::chrono::duration_cast<std::chrono::milliseconds>(
                                        head_deadline_ - SteadyClock::now()));
        if (limit.count() <= 0) co_return std::pair(timed_out(), std::size_t{0});
        asio::steady_timer timer(stream_.get_executor(), limit);
        auto raced = co_await (stream_.async_read_some(buffer, kTuple) ||
                               timer.async_wait(asio::use_awaitable) || seat_->given_up().wait());
        if (raced.index() != 0) co_return std::pair(timed_out(), std::size_t{0});
        auto [ec, n] = std::get<0>(raced);
        if (!ec && n > 0) {
            const auto now = SteadyClock::now();
            seat_->progressed(now);
            if (phase == Phase::Idle) {
                seat_->set_phase(Phase::Heading);
                head_deadline_ = now + tuning_.request_head;
            }
        }
        co_return std::pair(ec, n);
    }

    asio::awaitable<std::error_code> write_all(asio::const_buffer bytes) override {
        seat_->set_phase(Phase::Moving);
        while (bytes.size() > 0) {
            const std::size_t part = std::min(bytes.size(), kWriteChunk);
            asio::steady_timer timer(stream_.get_executor(), tuning_.idle);
            auto raced = co_await (asio::async_write(stream_, asio::buffer(bytes.data(), part), kTuple) ||
                                   timer.async_wait(asio::use_awaitable) || seat_->given_up().wait());
            if (raced.index() != 0) co_return timed_out();
            auto [ec, n] = std::get<0>(raced);
            if (ec) co_return ec;
            seat_->progressed(SteadyClock::now());
            bytes += n;
        }
        seat_->set_phase(Phase::Idle);
        co_return std::error_code();
    }

    asio::awaitable<void> shutdown() override {
        if (seat_->given_up().is_cancelled()) co_return;
        asio::steady_timer timer(stream_.get_executor(), std::chrono::seconds(1));
        (void)co_await (stream_.async_shutdown(kTuple) || timer.async_wait(asio::use_awaitable));
    }

    asio::awaitable<void> end_sending() override {
        sending_ended_ = true;
        if (seat_->given_up().is_cancelled()) co_return;
        // Taken as if the peer had ended already: the close notify goes out and nothing of the peer's is
        // awaited, so what it still sends is left to the raw reads.
        ::SSL_set_shutdown(stream_.native_handle(), SSL_RECEIVED_SHUTDOWN);
        asio::steady_timer timer(stream_.get_executor(), std::chrono::seconds(1));
        (void)co_await (stream_.async_shutdown(kTuple) || timer.async_wait(asio::use_awaitable));
        std::error_code ec;
        stream_.next_layer().shutdown(tcp::socket::shutdown_send, ec);
    }

    void close() override {
        std::error_code ec;
        stream_.next_layer().close(ec);
    }

  private:
    static std::error_code timed_out() { return std::make_error_code(std::errc::timed_out); }

    asio::awaitable<std::pair<std::error_code, std::size_t>> read_raw(asio::mutable_buffer buffer) {
        asio::steady_timer timer(stream_.get_executor(), tuning_.idle);
        auto raced = co_await (stream_.next_layer().async_read_some(buffer, kTuple) ||
                               timer.async_wait(asio::use_awaitable) || seat_->given_up().wait());
        if (raced.index() != 0) co_return std::pair(timed_out(), std::size_t{0});
        auto [ec, n] = std::get<0>(raced);
        co_return std::pair(ec, n);
    }

    TlsStream stream_;
    std::shared_ptr<Seat> seat_;
    const RemoteTuning& tuning_;
    SteadyClock::time_point head_deadline_;
    bool sending_ended_ = false;
};

// The first byte, left in the socket; none at a close, a failure or the time limit.
asio::awaitable<std::optional<unsigned char>> peek_first(tcp::socket& socket, std::chrono::milliseconds limit,
                                                         const Seat& seat) {
    unsigned char byte = 0;
    asio::steady_timer timer(socket.get_executor(), limit);
    auto raced = co_await (socket.async_receive(asio::buffer(&byte, 1), tcp::socket::message_peek, kTuple) ||
                           timer.async_wait(asio::use_awaitable) || seat.given_up().wait());
    if (raced.index() != 0) co_return std::nullopt;
    auto [ec, n] = std::get<0>(raced);
    if (ec || n == 0) co_return std::nullopt;
    co_return byte;
}

asio::awaitable<void> answer_plain_http(tcp::socket socket, std::shared_ptr<Listener> listener,
                                        const Seat& seat) {
    const RemoteTuning& tuning = listener->guard->server->tuning();
    std::string head;
    asio::steady_timer timer(socket.get_executor(), tuning.plain_head);
    auto reading = [&]() -> asio::awaitable<void> {
        std::array<char, kPlainChunk> chunk{};
        while (head.size() < kPlainLimit && head.find("\r\n\r\n") == std::string::npos) {
            auto [ec, n] = co_await socket.async_read_some(asio::buffer(chunk), kTuple);
            if (ec || n == 0) co_return;
            head.append(chunk.data(), n);
        }
    };
    auto raced = co_await (reading() || timer.async_wait(asio::use_awaitable) || seat.given_up().wait());
    if (raced.index() != 0) co_return;
    std::error_code ec;
    const auto local = socket.local_endpoint(ec);
    const auto hosts = listener->guard->hosts;
    const auto& adapters = listener->guard->server->tuning().adapters;
    const std::string answer = http_server::plain_http_answer(
        head, local.port(), [&](std::string_view name) { return is_local_host_name(name, hosts, adapters); });
    (void)co_await asio::async_write(socket, asio::buffer(answer), kTuple);
    socket.shutdown(tcp::socket::shutdown_send, ec);
    socket.close(ec);
}

}  // namespace

struct Handoff {
    std::unique_ptr<http_server::ByteStream> stream;
    tcp::endpoint peer;
    std::unique_ptr<Place> place;  // given back when the HTTP server lets the connection go
};

namespace {

asio::awaitable<void> serve_tls(tcp::socket socket, std::shared_ptr<Listener> listener, tcp::endpoint peer,
                                std::unique_ptr<Place> place, std::shared_ptr<Seat> seat) {
    const RemoteTuning& tuning = listener->guard->server->tuning();
    TlsStream stream(std::move(socket), *listener->tls);
    asio::steady_timer timer(stream.get_executor(), tuning.handshake);
    auto raced = co_await (stream.async_handshake(asio::ssl::stream_base::server, kTuple) ||
                           timer.async_wait(asio::use_awaitable) || seat->given_up().wait());
    if (raced.index() != 0 || std::get<0>(std::get<0>(raced))) co_return;
    seat->progressed(SteadyClock::now());
    seat->set_phase(Phase::Idle);
    auto handoff = std::make_shared<Handoff>(
        Handoff{std::make_unique<IdleStream>(std::move(stream), seat, tuning), peer, std::move(place)});
    HandoffQueue& queue = *listener->handoffs;
    for (;;) {
        {
            std::lock_guard lock(queue.mutex);
            // Closed: the connection is dropped with the entry.
            if (queue.closed) co_return;
            if (queue.entries.size() < queue.capacity) {
                queue.entries.push_back(std::move(handoff));
                break;
            }
        }
        if (seat->given_up().is_cancelled()) co_return;
        co_await platform::sleep_for(std::chrono::milliseconds(10), listener->stop);
    }
    asio::post(queue.strand, [listener] { listener->handoffs->arrived.cancel(); });
}

asio::awaitable<void> serve_established(std::shared_ptr<Listener> listener,
                                        std::shared_ptr<Handoff> handoff) {
    const RemoteTuning& tuning = listener->guard->server->tuning();
    RemoteService service(listener->guard, handoff->peer.address(), handoff->place->shared_seat());
    // The stream keeps the finer limits; this one only backs them up.
    const http_server::ServeOptions options{16 * 1024, tuning.keep_alive + tuning.request_head};
    co_await http_server::serve_http(*handoff->stream, service, listener->stop, options);
}

// The HTTP server's side of the queue: each connection it takes is served on a strand of its own.
asio::awaitable<void> take_handoffs(std::shared_ptr<Listener> listener) {
    platform::Runtime& runtime = listener->guard->server->runtime();
    HandoffQueue& queue = *listener->handoffs;
    for (;;) {
        std::deque<std::shared_ptr<Handoff>> taken;
        {
            std::lock_guard lock(queue.mutex);
            if (queue.closed) co_return;
            taken.swap(queue.entries);
        }
        for (auto& handoff : taken)
            asio::co_spawn(asio::make_strand(runtime.executor()),
                           serve_established(listener, std::move(handoff)), asio::detached);
        // An entry put in after the look above wakes this wait: its signal runs on this strand after it.
        if (taken.empty()) {
            queue.arrived.expires_at(asio::steady_timer::time_point::max());
            (void)co_await queue.arrived.async_wait(kTuple);
        }
    }
}

asio::awaitable<void> serve_connection(tcp::socket socket, std::shared_ptr<Listener> listener,
                                       std::unique_ptr<Place> place) {
    std::shared_ptr<Seat> seat = place->shared_seat();
    std::error_code ec;
    socket.set_option(tcp::no_delay(true), ec);
    const tcp::endpoint peer = socket.remote_endpoint(ec);
    if (ec) co_return;
    auto first = co_await peek_first(socket, listener->guard->server->tuning().first_byte, *seat);
    if (!first) co_return;
    seat->progressed(SteadyClock::now());
    seat->set_phase(Phase::Heading);
    if (*first == 0x16)
        co_await serve_tls(std::move(socket), listener, peer, std::move(place), std::move(seat));
    else
        co_await answer_plain_http(std::move(socket), listener, *seat);
}

asio::awaitable<void> accept_connections(std::shared_ptr<Listener> listener) {
    platform::Runtime& runtime = listener->guard->server->runtime();
    while (!listener->stop.is_cancelled()) {
        std::unique_lock lock(listener->mutex);
        if (!listener->acceptor.is_open()) break;
        auto accepting = listener->acceptor.async_accept(kTuple);
        lock.unlock();
        auto [ec, socket] = co_await std::move(accepting);
        if (ec) {
            if (listener->stop.is_cancelled()) break;
            co_await platform::sleep_for(std::chrono::milliseconds(100), listener->stop);
            continue;
        }
        // A seat, freed from a connection that sits or crawls if need be; while every one is busy the
        // new connection waits here and the next ones in the backlog.
        std::shared_ptr<Seat> seat;
        while (!(seat = listener->places->take(SteadyClock::now())) && !listener->stop.is_cancelled())
            co_await platform::sleep_for(std::chrono::milliseconds(20), listener->stop);
        if (!seat) break;
        auto place = std::make_unique<Place>(listener->places, std::move(seat));
        // Its own strand: the raced reads and timers of a connection must not complete on two threads at
        // once, or one branch's cancel reaches a handler the other thread is ending.
        asio::co_spawn(asio::make_strand(runtime.executor()),
                       serve_connection(std::move(socket), listener, std::move(place)), asio::detached);
    }
}

}  // namespace

void run_listener(const std::shared_ptr<Listener>& listener) {
    platform::Runtime& runtime = listener->guard->server->runtime();
    auto strand = asio::make_strand(runtime.executor());
    const RemoteTuning& tuning = listener->guard->server->tuning();
    listener->places = std::make_shared<Places>(tuning.connections, tuning.quiet);
    listener->handoffs = std::make_unique<HandoffQueue>(strand, kHandoffPlaces);
    asio::co_spawn(strand, take_handoffs(listener), asio::detached);
    asio::co_spawn(asio::make_strand(runtime.executor()), accept_connections(listener), asio::detached);
}

void stop_listener(const std::shared_ptr<Listener>& shared) {
    Listener& listener = *shared;
    listener.stop.cancel();
    // Connections still waiting in it are dropped; intake tasks that finish a handshake later drop theirs.
    if (HandoffQueue* queue = listener.handoffs.get()) {
        std::deque<std::shared_ptr<Handoff>> dropped;
        {
            std::lock_guard lock(queue->mutex);
            queue->closed = true;
            dropped.swap(queue->entries);
        }
        asio::post(queue->strand, [shared] { shared->handoffs->arrived.cancel(); });
    }
    std::lock_guard lock(listener.mutex);
    std::error_code ec;
    listener.acceptor.cancel(ec);
    listener.acceptor.close(ec);
}

}  // namespace kzo::remote
