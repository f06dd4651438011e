// The data connections of an FTP session: passive or active, TLS on them where the control has it.

#include <asio/this_coro.hpp>

#include <algorithm>
#include <charconv>

#include "engine/ftp/session_state.hpp"

// With the sanitizers GCC 12 also takes the optional results of the time-limited races for uninitialised.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace kzo::ftp {

using namespace session_parts;

namespace {

std::optional<std::uint16_t> to_port(std::string_view text) {
    unsigned v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || v == 0 || v > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(v);
}

// "229 Entering Extended Passive Mode (|||6446|)".
std::optional<std::uint16_t> epsv_port(const std::string& text) {
    const auto open = text.find('(');
    const auto close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open + 5) return std::nullopt;
    const std::string inner = text.substr(open + 1, close - open - 1);
    const char d = inner[0];
    if (inner.size() < 5 || inner[1] != d || inner[2] != d || inner.back() != d) return std::nullopt;
    return to_port(std::string_view(inner).substr(3, inner.size() - 4));
}

// "227 Entering Passive Mode (h1,h2,h3,h4,p1,p2)": only the port is taken.
std::optional<std::uint16_t> pasv_port(const std::string& text) {
    const auto first = text.find_first_of("0123456789");
    if (first == std::string::npos) return std::nullopt;
    std::vector<unsigned> numbers;
    std::string_view rest = std::string_view(text).substr(first);
    while (!rest.empty() && numbers.size() < 6) {
        unsigned v = 0;
        const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), v);
        if (ec != std::errc() || v > 255) return std::nullopt;
        numbers.push_back(v);
        rest = rest.substr(static_cast<std::size_t>(end - rest.data()));
        if (!rest.empty() && rest[0] == ',')
            rest.remove_prefix(1);
        else
            break;
    }
    if (numbers.size() != 6) return std::nullopt;
    const unsigned port = numbers[4] * 256 + numbers[5];
    if (port == 0) return std::nullopt;
    return static_cast<std::uint16_t>(port);
}

// The data connection a transfer or listing reads, opened before the command that starts it.
struct PendingData {
    std::unique_ptr<Link> link;               // passive: already connected
    std::unique_ptr<tcp::acceptor> acceptor;  // active: waits for the server
};

asio::awaitable<Result<PendingData>> open_data(FtpSession::State& s) {
    auto executor = co_await asio::this_coro::executor;
    PendingData pending;
    const bool passive = s.request.passive || s.socks;
    if (passive) {
        std::optional<std::uint16_t> port;
        if (s.features.epsv || s.peer.is_v6()) {
            auto reply = co_await ask(s, "EPSV");
            if (!reply) co_return std::unexpected(std::move(reply.error()));
            if (reply->code == 229) {
                port = epsv_port(reply->text);
            } else if (reply->code != 500 && reply->code != 502 && reply->code != 501) {
                co_return std::unexpected(refusal(*reply));
            }
        }
        if (!port) {
            auto reply = co_await ask(s, "PASV");
            if (!reply) co_return std::unexpected(std::move(reply.error()));
            if (reply->code != 227) co_return std::unexpected(refusal(*reply));
            port = pasv_port(reply->text);
        }
        if (!port) co_return std::unexpected(refused(net::NetReasonKind::PassiveUnreadable));
        // The passive reply's own address is never used: data goes to the server we are talking to.
        const std::string host = s.socks ? s.data_host : s.peer.to_string();
        const std::string saved_host = s.data_host;
        auto socket = co_await open_socket(s, host, *port);
        s.data_host = saved_host;
        if (!socket) co_return std::unexpected(std::move(socket.error()));
        pending.link = std::make_unique<Link>(std::move(*socket), *s.tls_context);
        co_return pending;
    }
    auto acceptor = std::make_unique<tcp::acceptor>(executor);
    std::error_code ec;
    const tcp::endpoint local(s.local, 0);
    acceptor->open(local.protocol(), ec);
    if (!ec) acceptor->bind(local, ec);
    if (!ec) acceptor->listen(1, ec);
    if (ec)
        co_return std::unexpected(
            own_error(net::NetKind::Connect, {net::NetReasonKind::CannotListen}, ec.message()));
    const auto port = acceptor->local_endpoint().port();
    const std::string ip = s.local.to_string();
    auto reply = co_await ask(
        s, "EPRT |" + std::string(s.local.is_v6() ? "2" : "1") + "|" + ip + "|" + std::to_string(port) + "|");
    if (!reply) co_return std::unexpected(std::move(reply.error()));
    if ((reply->code == 500 || reply->code == 502) && s.local.is_v4()) {
        std::string text = ip;
        std::replace(text.begin(), text.end(), '.', ',');
        reply = co_await ask(
            s, "PORT " + text + "," + std::to_string(port / 256) + "," + std::to_string(port % 256));
        if (!reply) co_return std::unexpected(std::move(reply.error()));
    }
    if (reply->code != 200) co_return std::unexpected(refusal(*reply));
    pending.acceptor = std::move(acceptor);
    co_return pending;
}

// After the command's preliminary reply: the connection accepted (active) and TLS on it (PROT P).
asio::awaitable<Result<std::unique_ptr<Link>>> complete_data(FtpSession::State& s, PendingData pending) {
    std::unique_ptr<Link> link = std::move(pending.link);
    if (pending.acceptor) {
        auto accepting = pending.acceptor->async_accept(asio::experimental::as_tuple(asio::use_awaitable));
        auto [ended, got] =
            co_await bounded(std::move(accepting), s.request.connection.connect_timeout, s.request.cancel);
        if (ended == Ended::Cancelled) co_return std::unexpected(cancelled());
        if (ended == Ended::TimedOut)
            co_return std::unexpected(own_error(net::NetKind::Timeout, {net::NetReasonKind::DataNotOpened}));
        auto& [ec, socket] = *got;
        if (ec) co_return std::unexpected(net_error(net::NetKind::Connect, ec.message()));
        std::error_code ignored;
        const auto from = socket.remote_endpoint(ignored).address();
        // Only the server may connect: anyone else could feed us another file.
        if (from != s.peer)
            co_return std::unexpected(
                own_error(net::NetKind::Connect, {net::NetReasonKind::DataFromElsewhere}));
        link = std::make_unique<Link>(std::move(socket), *s.tls_context);
    }
    if (s.protected_data) {
        // Each data connection resumes a copy: OpenSSL marks the session of a connection closed without
        // its own close_notify as not resumable, and on the control connection's own session that mark
        // would make every later data connection a full handshake, which servers requiring reuse refuse.
        SSL_SESSION* held = SSL_get0_session(s.control->stream.native_handle());
        SSL_SESSION* session = held ? SSL_SESSION_dup(held) : nullptr;
        auto shaken = co_await handshake(s, *link, session);
        if (session) SSL_SESSION_free(session);
        if (!shaken) co_return std::unexpected(std::move(shaken.error()));
    }
    co_return link;
}

}  // namespace

namespace session_parts {

// Opens a data connection for `command` (RETR, LIST, MLSD) once the server says it sends.
asio::awaitable<Result<std::shared_ptr<FtpData::State>>> start_data(FtpSession::State& s,
                                                                    const std::string& command) {
    auto pending = co_await open_data(s);
    if (!pending) co_return std::unexpected(std::move(pending.error()));
    auto reply = co_await ask(s, command);
    if (!reply) co_return std::unexpected(std::move(reply.error()));
    if (reply->code != 150 && reply->code != 125) co_return std::unexpected(refusal(*reply));
    auto link = co_await complete_data(s, std::move(*pending));
    if (!link) {
        s.broken = true;
        co_return std::unexpected(std::move(link.error()));
    }
    auto data = std::make_shared<FtpData::State>();
    data->link = std::move(*link);
    data->read_timeout = s.request.connection.read_timeout;
    co_return data;
}

}  // namespace session_parts

FtpData::FtpData(std::shared_ptr<State> state) : state_(std::move(state)) {}
FtpData::~FtpData() {
    close();
}

void FtpData::close() {
    if (!state_ || !state_->link) return;
    std::error_code ignored;
    state_->link->socket().shutdown(tcp::socket::shutdown_both, ignored);
    state_->link->socket().close(ignored);
    state_->link.reset();
}

asio::awaitable<Result<std::string>> FtpData::read(platform::CancelToken cancel) {
    auto state = state_;
    if (!state->link) co_return std::string();
    std::string piece = std::move(state->spare);
    piece.resize(64 * 1024);
    auto reading = read_some(*state->link, asio::buffer(piece));
    auto [ended, got] = co_await bounded(std::move(reading), state->read_timeout, cancel);
    if (ended == Ended::Cancelled) co_return std::unexpected(cancelled());
    if (ended == Ended::TimedOut)
        co_return std::unexpected(own_error(net::NetKind::Timeout, {net::NetReasonKind::ReadTimeOut}));
    const auto [ec, n] = *got;
    if (ec) {
        // A TLS data connection ends with close_notify, or (from many servers) with a bare close.
        if (ec == asio::error::eof || ec == asio::ssl::error::stream_truncated) {
            close();
            co_return std::string();
        }
        co_return std::unexpected(net_error(net::NetKind::Lost, ec.message()));
    }
    piece.resize(n);
    co_return piece;
}

}  // namespace kzo::ftp
