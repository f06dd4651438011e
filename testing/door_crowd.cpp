#include "testing/door_crowd.hpp"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/ssl.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

#include <array>
#include <atomic>
#include <thread>

namespace kzo::testing {

namespace {

using asio::ip::tcp;
constexpr auto kTuple = asio::experimental::as_tuple(asio::use_awaitable);
constexpr std::string_view kSlowHead =
    "GET /api/texts HTTP/1.1\r\nHost: localhost\r\nX-Slow: aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\r\n\r\n";

asio::awaitable<void> pause_for(std::chrono::milliseconds time) {
    asio::steady_timer timer(co_await asio::this_coro::executor, time);
    (void)co_await timer.async_wait(kTuple);
}

}  // namespace

struct DoorCrowd::Impl {
    asio::io_context io;
    asio::ssl::context tls{asio::ssl::context::tls_client};
    tcp::endpoint target;
    CrowdOptions options;
    std::atomic<std::size_t> open{0};
    std::atomic<std::size_t> closed{0};
    std::thread thread;

    asio::awaitable<void> silent_one() {
        for (;;) {
            tcp::socket socket(io);
            auto [ec] = co_await socket.async_connect(target, kTuple);
            if (ec) {
                co_await pause_for(std::chrono::milliseconds(50));
                continue;
            }
            ++open;
            std::array<char, 256> buffer{};
            for (;;) {
                auto [read_ec, n] = co_await socket.async_read_some(asio::buffer(buffer), kTuple);
                if (read_ec) break;
            }
            --open;
            ++closed;
        }
    }

    asio::awaitable<void> slow_one() {
        for (;;) {
            asio::ssl::stream<tcp::socket> stream(io, tls);
            auto [ec] = co_await stream.next_layer().async_connect(target, kTuple);
            if (!ec) std::tie(ec) = co_await stream.async_handshake(asio::ssl::stream_base::client, kTuple);
            if (ec) {
                co_await pause_for(std::chrono::milliseconds(50));
                continue;
            }
            ++open;
            for (std::size_t at = 0; !ec; at = (at + 1) % kSlowHead.size()) {
                std::size_t n = 0;
                std::tie(ec, n) =
                    co_await asio::async_write(stream, asio::buffer(kSlowHead.data() + at, 1), kTuple);
                if (!ec) co_await pause_for(options.every);
            }
            --open;
            ++closed;
        }
    }
};

DoorCrowd::DoorCrowd(const std::string& address, std::uint16_t port, CrowdOptions options)
    : impl_(std::make_unique<Impl>()) {
    impl_->target = tcp::endpoint(asio::ip::make_address(address), port);
    impl_->options = options;
    impl_->tls.set_verify_mode(asio::ssl::verify_none);
    for (std::size_t i = 0; i < options.silent; ++i)
        asio::co_spawn(impl_->io, impl_->silent_one(), asio::detached);
    for (std::size_t i = 0; i < options.slow; ++i)
        asio::co_spawn(impl_->io, impl_->slow_one(), asio::detached);
    impl_->thread = std::thread([impl = impl_.get()] { impl->io.run_for(impl->options.limit); });
}

DoorCrowd::~DoorCrowd() {
    impl_->io.stop();
    impl_->thread.join();
}

std::size_t DoorCrowd::open() const {
    return impl_->open.load();
}

std::size_t DoorCrowd::closed() const {
    return impl_->closed.load();
}

long long timed_https_request(const std::string& address, std::uint16_t port, const std::string& request,
                              std::chrono::milliseconds limit) {
    asio::io_context io;
    asio::ssl::context context(asio::ssl::context::tls_client);
    context.set_verify_mode(asio::ssl::verify_none);
    asio::ssl::stream<tcp::socket> stream(io, context);
    const tcp::endpoint target(asio::ip::make_address(address), port);
    const auto start = std::chrono::steady_clock::now();
    std::string answer;
    bool whole = false;
    auto exchange = [&]() -> asio::awaitable<void> {
        auto [ec] = co_await stream.next_layer().async_connect(target, kTuple);
        if (!ec) std::tie(ec) = co_await stream.async_handshake(asio::ssl::stream_base::client, kTuple);
        std::size_t n = 0;
        if (!ec) std::tie(ec, n) = co_await asio::async_write(stream, asio::buffer(request), kTuple);
        if (ec) co_return;
        std::array<char, 4096> buffer{};
        for (;;) {
            std::tie(ec, n) = co_await stream.async_read_some(asio::buffer(buffer), kTuple);
            if (ec) break;
            answer.append(buffer.data(), n);
        }
        whole = answer.starts_with("HTTP/1.1 200 ");
    };
    asio::co_spawn(io, exchange(), asio::detached);
    io.run_for(limit);
    if (!whole) return -1;
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
        .count();
}

}  // namespace kzo::testing
