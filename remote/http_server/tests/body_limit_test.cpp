// A body past the service's limit over a real socket: the answer is 413, and a client that sends its whole
// body before it reads (as many scripts and libraries do) still reads it.
#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/redirect_error.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

#include <string>
#include <thread>

#include "remote/http_server/http_serve.hpp"

namespace kzo::http_server {
namespace {

using asio::ip::tcp;

// A ByteStream over a plain TCP socket. redirect_error turns Asio's exceptions into codes, as the
// serving code expects pairs and codes. The peer's end arrives as an eof error rather than as 0
// bytes without one; read_more treats both as the end.
class SocketStream final : public ByteStream {
  public:
    explicit SocketStream(tcp::socket socket) : socket_(std::move(socket)) {}
    asio::awaitable<std::pair<std::error_code, std::size_t>> read_some(asio::mutable_buffer buffer) override {
        std::error_code ec;
        const std::size_t n =
            co_await socket_.async_read_some(buffer, asio::redirect_error(asio::use_awaitable, ec));
        co_return std::pair(ec, n);
    }
    asio::awaitable<std::error_code> write_all(asio::const_buffer bytes) override {
        std::error_code ec;
        co_await asio::async_write(socket_, bytes, asio::redirect_error(asio::use_awaitable, ec));
        co_return ec;
    }
    asio::awaitable<void> shutdown() override {
        std::error_code ec;
        // Only the sending half closes, so the server can still read and drop what the client
        // sends.
        socket_.shutdown(tcp::socket::shutdown_send, ec);
        co_return;
    }
    asio::awaitable<void> end_sending() override { co_await shutdown(); }
    void close() override {
        std::error_code ec;
        socket_.close(ec);
    }

  private:
    tcp::socket socket_;
};

class TenBytes final : public Service {
  public:
    asio::awaitable<Decision> on_head(const RequestHead&) override {
        NeedBody need;
        // The request declares far more than 10 bytes, so read_body refuses it from the head alone
        // and the handler below never runs. refused stays unset, which lets the framework's own
        // text through.
        need.limit = 10;
        need.then = [](Request) -> asio::awaitable<Response> { co_return text_response(200, "taken"); };
        co_return need;
    }
};

TEST(BodyLimit, AClientThatSendsItsWholeBodyFirstReadsThe413) {
    asio::io_context io;
    // Port 0 lets the system pick a free one, read back below for the client.
    tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    const auto port = acceptor.local_endpoint().port();
    TenBytes service;
    // Spawned before the thread starts, so run has work and does not return at once. It serves one
    // connection; when that ends, run returns and join can finish.
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
            auto socket = co_await acceptor.async_accept(asio::use_awaitable);
            SocketStream stream(std::move(socket));
            co_await serve_http(stream, service, platform::CancelToken());
        },
        asio::detached);
    std::thread server([&] { io.run(); });

    asio::io_context client_io;
    tcp::socket client(client_io);
    client.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    // 20 MiB is more than socket buffers usually hold, so the blocking write below relies on the
    // server draining, and it stays under the 64 MiB drain bound.
    const std::string body(20 << 20, 'e');
    const std::string request =
        "POST /up HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    std::error_code sent;
    asio::write(client, asio::buffer(request), sent);
    EXPECT_FALSE(sent) << "the whole body went out: " << sent.message();
    std::string answer;
    std::error_code read;
    // Reads until the server ends its sending side, so an eof error is the normal outcome and is
    // not checked.
    asio::read(client, asio::dynamic_buffer(answer), read);
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 413 ")) << answer.substr(0, 200);
    EXPECT_NE(answer.find("Failed to buffer the request body: length limit exceeded"), std::string::npos);
    // Closing ends the server's drain at once instead of after its quiet limit. The join must come
    // before the objects the coroutine refers to go away.
    client.close();
    server.join();
}

}  // namespace
}  // namespace kzo::http_server
