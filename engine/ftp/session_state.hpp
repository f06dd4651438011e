#pragma once
// What the FTP session's files share: one connection (a socket with TLS on top), the session's and a data
// connection's state, the time-limited race, and the control connection's steps the data connections take.

#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/ssl.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include "engine/ftp/session.hpp"
#include "engine/ftp/socks.hpp"

namespace kzo::ftp {
namespace session_parts {

using namespace asio::experimental::awaitable_operators;
using asio::ip::tcp;
using Stream = asio::ssl::stream<tcp::socket>;

inline net::TransportError net_error(net::NetKind kind, std::string cause) {
    return net::TransportError(net::fail::Net{kind, std::move(cause)});
}

// The program's own reason, with the system's words where the reason names them.
inline net::TransportError own_error(net::NetKind kind, net::NetReason reason, std::string words = {}) {
    return net::TransportError(net::reason_failure(kind, std::move(reason), std::move(words)));
}

// What the server sent, refused by the program: no reply of the server's says so.
inline net::TransportError refused(net::NetReasonKind reason, std::uint32_t code = 0) {
    return net::TransportError(net::refused_reply(reason, code));
}

inline net::TransportError cancelled() {
    return net::TransportError(net::fail::Cancelled{});
}

// One socket, with TLS on top once it is switched on.
struct Link {
    Stream stream;
    bool tls = false;

    Link(tcp::socket socket, asio::ssl::context& context) : stream(std::move(socket), context) {}
    tcp::socket& socket() { return stream.next_layer(); }
};

enum class Ended { Done, TimedOut, Cancelled };

// Runs `op` against the time limit and the token.
template <class T>
asio::awaitable<std::pair<Ended, std::optional<T>>> bounded(asio::awaitable<T> op,
                                                            std::chrono::milliseconds limit,
                                                            platform::CancelToken cancel) {
    auto timer = platform::sleep_for(limit);
    auto stop = cancel.wait();
    auto race = std::move(op) || std::move(timer) || std::move(stop);
    auto outcome = co_await std::move(race);
    if (outcome.index() == 0)
        co_return std::pair(Ended::Done, std::optional<T>(std::move(std::get<0>(outcome))));
    co_return std::pair(outcome.index() == 1 ? Ended::TimedOut : Ended::Cancelled, std::optional<T>());
}

using IoTuple = std::tuple<std::error_code, std::size_t>;

inline asio::awaitable<IoTuple> read_some(Link& link, asio::mutable_buffer buffer) {
    if (link.tls)
        co_return co_await link.stream.async_read_some(buffer,
                                                       asio::experimental::as_tuple(asio::use_awaitable));
    co_return co_await link.socket().async_read_some(buffer,
                                                     asio::experimental::as_tuple(asio::use_awaitable));
}

inline asio::awaitable<IoTuple> write_all(Link& link, asio::const_buffer buffer) {
    if (link.tls)
        co_return co_await asio::async_write(link.stream, buffer,
                                             asio::experimental::as_tuple(asio::use_awaitable));
    co_return co_await asio::async_write(link.socket(), buffer,
                                         asio::experimental::as_tuple(asio::use_awaitable));
}

}  // namespace session_parts

struct FtpSession::State {
    FtpAddress address;
    FtpRequest request;
    std::shared_ptr<asio::ssl::context> tls_context;
    std::unique_ptr<session_parts::Link> control;
    std::string buffer;
    FtpFeatures features;
    asio::ip::address peer;
    asio::ip::address local;
    std::optional<SocksRoute> socks;
    std::string data_host;  // where data connections go: the control connection's server
    bool protected_data = false;
    bool broken = false;
    bool connecting = true;

    // A lost control connection reads as Connect while signing in, Lost afterwards.
    net::NetKind lost_kind() const { return connecting ? net::NetKind::Connect : net::NetKind::Lost; }
    net::TransportError lost(const std::string& cause) const {
        return session_parts::net_error(lost_kind(), cause);
    }
    net::TransportError lost(net::NetReasonKind reason) const {
        return session_parts::own_error(lost_kind(), {reason});
    }
};

struct FtpData::State {
    std::unique_ptr<session_parts::Link> link;
    std::chrono::milliseconds read_timeout{30000};
    std::string spare;
};

namespace session_parts {

// A command and its reply on the control connection.
asio::awaitable<Result<FtpReply>> ask(FtpSession::State& s, const std::string& text);
// The server's reply as the failure it is.
net::TransportError refusal(const FtpReply& reply);
// TLS on `link`, resuming `resume` when given.
asio::awaitable<Result<void>> handshake(FtpSession::State& s, Link& link, SSL_SESSION* resume);
// A TCP connection to host:port, directly or through the SOCKS proxy, within the connect time-out.
asio::awaitable<Result<tcp::socket>> open_socket(FtpSession::State& s, std::string host, std::uint16_t port);
// Opens a data connection for `command` (RETR, LIST, MLSD) once the server says it sends.
asio::awaitable<Result<std::shared_ptr<FtpData::State>>> start_data(FtpSession::State& s,
                                                                    const std::string& command);

}  // namespace session_parts
}  // namespace kzo::ftp
