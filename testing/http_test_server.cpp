#include "testing/http_test_server.hpp"

#include <asio/connect.hpp>
#include <asio/read_until.hpp>
#include <asio/streambuf.hpp>
#include <asio/write.hpp>
#include <charconv>
#include <istream>

#include "platform/text.hpp"

namespace kzo::testing {

namespace {

std::string reason(std::uint16_t status) {
    switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 416: return "Range Not Satisfiable";
    case 429: return "Too Many Requests";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

std::optional<std::string> header_of(std::string_view head, std::string_view name) {
    std::size_t pos = head.find("\r\n");
    while (pos != std::string_view::npos && pos + 2 < head.size()) {
        const std::size_t end = head.find("\r\n", pos + 2);
        const std::string_view line = head.substr(pos + 2, end == std::string_view::npos ? head.npos : end - pos - 2);
        const auto colon = line.find(':');
        if (colon != std::string_view::npos && platform::equal_ignoring_ascii_case(line.substr(0, colon), name)) {
            std::string_view value = line.substr(colon + 1);
            while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
            return std::string(value);
        }
        pos = end;
    }
    return std::nullopt;
}

std::optional<std::size_t> number(std::string_view text) {
    std::size_t n = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return n;
}

}  // namespace

HttpTestServer::HttpTestServer() : acceptor_(io_) {}

std::expected<std::unique_ptr<HttpTestServer>, std::string> HttpTestServer::start() {
    std::unique_ptr<HttpTestServer> server(new HttpTestServer());
    std::error_code ec;
    const asio::ip::tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
    server->acceptor_.open(endpoint.protocol(), ec);
    if (!ec) server->acceptor_.bind(endpoint, ec);
    if (!ec) server->acceptor_.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) return std::unexpected("cannot listen on loopback: " + ec.message());
    server->port_ = server->acceptor_.local_endpoint().port();
    server->acceptor_thread_ = std::thread([s = server.get()] { s->accept_loop(); });
    return server;
}

HttpTestServer::~HttpTestServer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    stopping_changed_.notify_all();
    // A connection of our own wakes the blocking accept.
    std::error_code ec;
    asio::ip::tcp::socket waker(io_);
    waker.connect({asio::ip::make_address("127.0.0.1"), port_}, ec);
    if (acceptor_thread_.joinable()) acceptor_thread_.join();
    for (auto& t : connections_) {
        if (t.joinable()) t.join();
    }
}

void HttpTestServer::route(std::string path, TestReply reply) { route_sequence(std::move(path), {std::move(reply)}); }

void HttpTestServer::route_sequence(std::string path, std::vector<TestReply> replies) {
    std::lock_guard lock(mutex_);
    routes_[std::move(path)] = std::move(replies);
}

std::string HttpTestServer::url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::size_t HttpTestServer::hits(std::string_view path) const {
    std::lock_guard lock(mutex_);
    const auto it = hits_.find(path);
    return it == hits_.end() ? 0 : it->second;
}

std::vector<std::string> HttpTestServer::request_heads() const {
    std::lock_guard lock(mutex_);
    return heads_;
}

void HttpTestServer::accept_loop() {
    for (;;) {
        asio::ip::tcp::socket socket(io_);
        std::error_code ec;
        acceptor_.accept(socket, ec);
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        if (ec) continue;
        connections_.emplace_back([this, s = std::move(socket)]() mutable { serve(std::move(s)); });
    }
}

void HttpTestServer::serve(asio::ip::tcp::socket socket) {
    std::error_code ec;
    asio::streambuf buffer;
    asio::read_until(socket, buffer, "\r\n\r\n", ec);
    if (ec) return;
    const std::string head(asio::buffers_begin(buffer.data()), asio::buffers_end(buffer.data()));
    std::string target;
    if (const auto sp1 = head.find(' '); sp1 != std::string::npos) {
        const auto sp2 = head.find(' ', sp1 + 1);
        target = head.substr(sp1 + 1, sp2 == std::string::npos ? std::string::npos : sp2 - sp1 - 1);
    }
    const std::string path = target.substr(0, target.find('?'));

    TestReply reply;
    reply.status = 404;
    reply.body = "not found\n";
    {
        std::lock_guard lock(mutex_);
        heads_.push_back(head);
        const std::size_t n = hits_[path]++;
        if (const auto it = routes_.find(path); it != routes_.end() && !it->second.empty()) {
            reply = it->second[std::min(n, it->second.size() - 1)];
        }
    }

    std::string body = reply.body;
    std::uint16_t status = reply.status;
    std::vector<std::pair<std::string, std::string>> headers = reply.headers;
    if (reply.ranges) {
        headers.emplace_back("Accept-Ranges", "bytes");
        const auto range = header_of(head, "Range");
        if (range && range->starts_with("bytes=")) {
            const std::string_view spec = std::string_view(*range).substr(6);
            const auto dash = spec.find('-');
            const auto first = number(spec.substr(0, dash));
            auto last = dash == std::string_view::npos ? std::nullopt : number(spec.substr(dash + 1));
            if (dash != std::string_view::npos && dash + 1 == spec.size() && !body.empty()) last = body.size() - 1;
            if (first && last && *first <= *last && *first < body.size()) {
                last = std::min(*last, body.size() - 1);
                headers.emplace_back("Content-Range", "bytes " + std::to_string(*first) + "-" + std::to_string(*last) +
                                                          "/" + std::to_string(body.size()));
                body = body.substr(*first, *last - *first + 1);
                status = 206;
            } else {
                headers.emplace_back("Content-Range", "bytes */" + std::to_string(body.size()));
                body.clear();
                status = 416;
            }
        }
    }
    std::string out = "HTTP/1.1 " + std::to_string(status) + " " + reason(status) + "\r\n";
    for (const auto& [name, value] : headers) out += name + ": " + value + "\r\n";
    out += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
    std::size_t send = body.size();
    if (reply.drop_after) send = std::min(send, *reply.drop_after);
    if (reply.stall_after) send = std::min(send, *reply.stall_after);
    out += body.substr(0, send);
    asio::write(socket, asio::buffer(out), ec);
    if (reply.stall_after && !ec) {
        std::unique_lock lock(mutex_);
        stopping_changed_.wait(lock, [this] { return stopping_; });
    }
    socket.shutdown(asio::ip::tcp::socket::shutdown_both, ec);
}

}  // namespace kzo::testing
