#pragma once
// An HTTP/1.1 server for tests on loopback that misbehaves on request: set answers per path, answers in a
// sequence or changing after some requests, ranges right or wrong, bodies cut off, stalled, slowed down,
// chunked or gzip-encoded, connection limits and redirect chains. Connections are kept alive; each one runs
// on a thread of its own inside the test process.

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace kzo::testing {

// How a 206 answer lies about its range.
enum class WrongRange : std::uint8_t {
    None,
    // Content-Range (and the bytes sent) start one byte after the asked first byte.
    ShiftedStart,
    // The right bytes, but Content-Range announces a total one byte larger.
    OtherTotal,
};

struct SlowConnection {
    // 1 for the first connection that asks for the path, 2 for the second, ...
    std::size_t connection = 1;
    std::size_t bytes_per_sec = 1024;
};

// The first six members keep their order: tests build replies positionally. Every later member has a
// default initializer so that such lists stay complete.
struct TestReply {
    std::uint16_t status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // Ranges of the body for "Range: bytes=a-b" ("a-", "-n") with 206 and Content-Range, checked against
    // If-Range. Off, a Range header is ignored: always the whole body with `status`.
    bool ranges = false;
    // The connection is closed after this many body bytes of the answer (the ranged part for a 206),
    // though the framing announced them all.
    std::optional<std::size_t> drop_after;
    // Sending stops after this many body bytes; the connection stays open until the server stops.
    std::optional<std::size_t> stall_after;
    // The answer's head goes out this long after the request arrived.
    std::optional<std::chrono::milliseconds> head_delay = std::nullopt;

    // "Accept-Ranges: bytes" is sent when this is true; unset follows `ranges`.
    std::optional<bool> accept_ranges = std::nullopt;
    // Served instead of `body` when set, read from the disk as it is sent (large files, with ranges); one
    // that cannot be opened gets a 500.
    std::optional<std::filesystem::path> file = std::nullopt;
    // Transfer-Encoding: chunked and no Content-Length.
    bool chunked = false;
    // Content-Encoding: gzip; ranges then apply to the encoded bytes. A `file` is read whole for it.
    bool gzip = false;
    WrongRange wrong_content_range = WrongRange::None;
    // Every connection sends this reply's body at most this fast.
    std::optional<std::size_t> throttle_bytes_per_sec = std::nullopt;
    // One connection of the path is slowed down while the others run at full speed.
    std::optional<SlowConnection> slow_connection = std::nullopt;
    // Beyond this many answers of the path in progress at once, `over_limit_status` with "Retry-After: 1".
    std::optional<std::size_t> max_concurrent = std::nullopt;
    std::uint16_t over_limit_status = 503;
};

// The value of a header in a raw request head (ASCII case ignored, blanks around it trimmed), none
// when absent.
std::optional<std::string> head_header(std::string_view head, std::string_view name);

// Plain answers, nothing but status, headers and body set: `reply` for those written body first (200 when
// only the body is given), `reply_with` for those whose headers come first.
TestReply reply(std::string body);
TestReply reply(std::uint16_t status, std::string body,
                std::vector<std::pair<std::string, std::string>> headers = {});
TestReply reply_with(std::uint16_t status, std::vector<std::pair<std::string, std::string>> headers = {},
                     std::string body = {});

// A 200 HTML page ("text/html; charset=utf-8").
TestReply html_page(std::string html);
// A page whose meta refresh sends the browser to `target` after `seconds`.
std::string refresh_page(std::string_view target, std::string_view seconds = "0");
// A page with one form posting its hidden fields to `action`.
std::string form_page(std::string_view action,
                      const std::vector<std::pair<std::string, std::string>>& hidden);

// One request as received.
struct SeenRequest {
    std::string method;
    std::string path;  // without the query
    std::optional<std::string> range;
    std::optional<std::string> if_range;
    // Which connection carried it: 1 for the server's first, in accepting order.
    std::size_t connection = 0;
    std::string body = {};    // as sent (a form's fields)
    std::string target = {};  // the request target with its query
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
    // Requests for `path` are counted and then held unanswered until `release(path)` (or the stop).
    void hold(std::string path);
    void release(std::string_view path);
    // Once `path` has had `n` requests, every later one gets `reply` (the file changes on the server).
    void route_change_after(std::string path, std::size_t n, TestReply reply);
    // `path` answers `status` with Location "<path>/1", that one "<path>/2", ... up to "<path>/<n>", which
    // gets `final_reply`. With n = 0 `path` itself gets it.
    void route_redirect_chain(std::string path, std::size_t n, TestReply final_reply = {},
                              std::uint16_t status = 302);

    std::uint16_t port() const { return port_; }
    // "http://127.0.0.1:<port>" + path
    std::string url(std::string_view path) const;
    std::size_t hits(std::string_view path) const;
    // The request heads received so far, in order.
    std::vector<std::string> request_heads() const;
    // The requests received so far, in order.
    std::vector<SeenRequest> requests() const;
    // The Range header of each request for `path` (nullopt for one without), in order.
    std::vector<std::optional<std::string>> request_ranges(std::string_view path) const;
    // How many connections carried at least one request for `path`.
    std::size_t connections(std::string_view path) const;
    // The most answers of `path` that were in progress at once (refused ones not counted).
    std::size_t peak_concurrency(std::string_view path) const;

    // Closes every connection, even those a client keeps open or a stalled answer holds, and waits for
    // their threads. The destructor calls it; calling it twice is harmless.
    void stop();

  private:
    struct PathState {
        std::size_t hits = 0;
        // The connections that asked for the path, in the order of their first request.
        std::vector<std::size_t> connections;
        std::size_t active = 0;
        std::size_t peak = 0;
        std::optional<std::pair<std::size_t, TestReply>> change;
    };

    HttpTestServer();
    void accept_loop();
    void serve(asio::ip::tcp::socket socket, std::size_t connection);
    // One request on a connection and the reply to it, while it is answered.
    struct Exchange;
    // Routes the request to its reply and counts it against the path; false when the path is over the
    // reply's limit of concurrent requests.
    bool pick_reply(const std::string& head, Exchange& x);
    // Sends the body as the reply says (paced, dropped, stalled, chunked); false when it was cut short.
    bool send_body(asio::ip::tcp::socket& socket, const Exchange& x, std::error_code& ec);
    // False when the server is stopping (the wait was cut short).
    bool wait_until_stopping_or(std::chrono::steady_clock::time_point until);

    asio::io_context io_;
    asio::ip::tcp::acceptor acceptor_;
    std::uint16_t port_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable stopping_changed_;
    bool stopping_ = false;
    bool stopped_ = false;
    std::map<std::string, std::vector<TestReply>, std::less<>> routes_;
    std::map<std::string, PathState, std::less<>> paths_;
    std::set<std::string, std::less<>> held_;  // released ones wake on stopping_changed_ too
    std::vector<std::string> heads_;
    std::vector<SeenRequest> requests_;
    std::size_t accepted_ = 0;
    // Native handles of the open connections, shut down by stop() to wake their blocked threads.
    std::set<int> open_sockets_;
    std::vector<std::thread> connections_;
    std::thread acceptor_thread_;
};

}  // namespace kzo::testing
