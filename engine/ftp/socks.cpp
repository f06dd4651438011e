#include "engine/ftp/socks.hpp"

#include <asio/buffer.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/read.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

#include <array>
#include <vector>

namespace kzo::ftp {

namespace {

using Bytes = std::vector<std::uint8_t>;
using Refusal = net::fail::Net;
using Outcome = std::expected<void, Refusal>;

Refusal refusal(net::NetReasonKind kind, std::uint32_t code = 0) {
    return net::reason_failure(net::NetKind::Connect, {kind, {}, code});
}

asio::awaitable<Outcome> send(asio::ip::tcp::socket& socket, const Bytes& bytes) {
    auto [ec, n] = co_await asio::async_write(socket, asio::buffer(bytes),
                                              asio::experimental::as_tuple(asio::use_awaitable));
    if (ec)
        co_return std::unexpected(
            net::reason_failure(net::NetKind::Connect, {net::NetReasonKind::SocksSendFailed}, ec.message()));
    co_return Outcome();
}

asio::awaitable<std::expected<Bytes, Refusal>> receive(asio::ip::tcp::socket& socket, std::size_t n) {
    Bytes bytes(n);
    auto [ec, got] = co_await asio::async_read(socket, asio::buffer(bytes),
                                               asio::experimental::as_tuple(asio::use_awaitable));
    if (ec)
        co_return std::unexpected(
            net::reason_failure(net::NetKind::Connect, {net::NetReasonKind::SocksClosed}, ec.message()));
    co_return bytes;
}

void put_port(Bytes& out, std::uint16_t port) {
    out.push_back(static_cast<std::uint8_t>(port >> 8));
    out.push_back(static_cast<std::uint8_t>(port & 0xff));
}

asio::awaitable<Outcome> socks4(asio::ip::tcp::socket& socket, const net::ProxyEndpoint& proxy,
                                const std::string& host, std::uint16_t port) {
    Bytes out{4, 1};
    put_port(out, port);
    std::error_code ec;
    const auto ip = asio::ip::make_address(host, ec);
    const bool by_name = static_cast<bool>(ec);
    if (!by_name && !ip.is_v4()) co_return std::unexpected(refusal(net::NetReasonKind::Socks4NoIpv6));
    if (by_name) {
        if (proxy.scheme != net::ProxyScheme::Socks4a)
            co_return std::unexpected(refusal(net::NetReasonKind::Socks4NeedsIpv4));
        for (std::uint8_t b : {0, 0, 0, 1}) out.push_back(b);
    } else {
        for (auto b : ip.to_v4().to_bytes()) out.push_back(b);
    }
    for (char c : proxy.user.value_or("")) out.push_back(static_cast<std::uint8_t>(c));
    out.push_back(0);
    if (by_name) {
        for (char c : host) out.push_back(static_cast<std::uint8_t>(c));
        out.push_back(0);
    }
    if (auto sent = co_await send(socket, out); !sent) co_return sent;
    auto answer = co_await receive(socket, 8);
    if (!answer) co_return std::unexpected(std::move(answer.error()));
    if ((*answer)[1] != 90)
        co_return std::unexpected(refusal(net::NetReasonKind::Socks4Refused, (*answer)[1]));
    co_return Outcome();
}

asio::awaitable<Outcome> socks5(asio::ip::tcp::socket& socket, const net::ProxyEndpoint& proxy,
                                const std::string& host, std::uint16_t port) {
    const bool login = proxy.user.has_value();
    Bytes hello = login ? Bytes{5, 2, 0, 2} : Bytes{5, 1, 0};
    if (auto sent = co_await send(socket, hello); !sent) co_return sent;
    auto chosen = co_await receive(socket, 2);
    if (!chosen) co_return std::unexpected(std::move(chosen.error()));
    if ((*chosen)[0] != 5) co_return std::unexpected(refusal(net::NetReasonKind::NotSocks5));
    if ((*chosen)[1] == 2 && login) {
        if (proxy.user->size() > 255 || proxy.password.size() > 255)
            co_return std::unexpected(refusal(net::NetReasonKind::SocksLoginTooLong));
        Bytes auth{1, static_cast<std::uint8_t>(proxy.user->size())};
        for (char c : *proxy.user) auth.push_back(static_cast<std::uint8_t>(c));
        auth.push_back(static_cast<std::uint8_t>(proxy.password.size()));
        for (char c : proxy.password) auth.push_back(static_cast<std::uint8_t>(c));
        if (auto sent = co_await send(socket, auth); !sent) co_return sent;
        auto status = co_await receive(socket, 2);
        if (!status) co_return std::unexpected(std::move(status.error()));
        if ((*status)[1] != 0) co_return std::unexpected(refusal(net::NetReasonKind::SocksLoginRefused));
    } else if ((*chosen)[1] != 0) {
        co_return std::unexpected(refusal(net::NetReasonKind::SocksNoMethod));
    }
    Bytes request{5, 1, 0};
    std::error_code ec;
    const auto ip = asio::ip::make_address(host, ec);
    if (!ec && ip.is_v4()) {
        request.push_back(1);
        for (auto b : ip.to_v4().to_bytes()) request.push_back(b);
    } else if (!ec) {
        request.push_back(4);
        for (auto b : ip.to_v6().to_bytes()) request.push_back(b);
    } else {
        if (host.size() > 255) co_return std::unexpected(refusal(net::NetReasonKind::SocksNameTooLong));
        request.push_back(3);
        request.push_back(static_cast<std::uint8_t>(host.size()));
        for (char c : host) request.push_back(static_cast<std::uint8_t>(c));
    }
    put_port(request, port);
    if (auto sent = co_await send(socket, request); !sent) co_return sent;
    auto head = co_await receive(socket, 4);
    if (!head) co_return std::unexpected(std::move(head.error()));
    if ((*head)[1] != 0) co_return std::unexpected(refusal(net::NetReasonKind::Socks5Refused, (*head)[1]));
    std::size_t rest = 0;
    switch ((*head)[3]) {
        case 1:
            rest = 4 + 2;
            break;
        case 4:
            rest = 16 + 2;
            break;
        case 3: {
            auto len = co_await receive(socket, 1);
            if (!len) co_return std::unexpected(std::move(len.error()));
            rest = (*len)[0] + 2u;
            break;
        }
        default:
            co_return std::unexpected(refusal(net::NetReasonKind::SocksAnswerUnreadable));
    }
    auto bound = co_await receive(socket, rest);
    if (!bound) co_return std::unexpected(std::move(bound.error()));
    co_return Outcome();
}

}  // namespace

asio::awaitable<Outcome> socks_connect(asio::ip::tcp::socket& socket, net::ProxyEndpoint proxy,
                                       std::string host, std::uint16_t port) {
    if (proxy.scheme == net::ProxyScheme::Socks4 || proxy.scheme == net::ProxyScheme::Socks4a) {
        co_return co_await socks4(socket, proxy, host, port);
    }
    co_return co_await socks5(socket, proxy, host, port);
}

}  // namespace kzo::ftp
