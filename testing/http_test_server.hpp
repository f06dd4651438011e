#pragma once
// An HTTP/1.1 server for tests on loopback that misbehaves on request: set answers per path, answers in a
// sequence, ranges, bodies cut off or stalled part way. One request per connection; it runs on threads of
// its own inside the test process.

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace kzo::testing {

struct TestReply {
    std::uint16_t status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // Ranges of the body for "Range: bytes=a-b" (and "a-") with 206 and Content-Range.
    bool ranges = false;
    // The connection is closed after this many body bytes, though Content-Length announced them all.
    std::optional<std::size_t> drop_after;
    // Sending stops after this many body bytes; the connection stays open until the server stops.
    std::optional<std::size_t> stall_after;
};

class HttpTestServer {
  public:
    static std::expected<std::unique_ptr<HttpTestServer>, std::string> start();
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    // Every request for `path` (without its query) gets the reply; other paths get 404.
    void route(std::string path, TestReply reply);
    // The n-th request for `path` gets the n-th reply; the last one repeats.
    void route_sequence(std::string path, std::vector<TestReply> replies);

    std::uint16_t port() const { return port_; }
    // "http://127.0.0.1:<port>" + path
    std::string url(std::string_view path) const;
    std::size_t hits(std::string_view path) const;
    // The request heads received so far, in order.
    std::vector<std::string> request_heads() const;

  private:
    HttpTestServer();
    void accept_loop();
    void serve(asio::ip::tcp::socket socket);

    asio::io_context io_;
    asio::ip::tcp::acceptor acceptor_;
    std::uint16_t port_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable stopping_changed_;
    bool stopping_ = false;
    std::map<std::string, std::vector<TestReply>, std::less<>> routes_;
    std::map<std::string, std::size_t, std::less<>> hits_;
    std::vector<std::string> heads_;
    std::vector<std::thread> connections_;
    std::thread acceptor_thread_;
};

}  // namespace kzo::testing
