#pragma once
// The SOCKS 4, 4a, 5 and 5h CONNECT handshakes on a socket already connected to the proxy. FTP makes its
// own connections (control and data), so it speaks to the proxy itself.

#include <asio/awaitable.hpp>
#include <asio/ip/tcp.hpp>

#include <cstdint>
#include <expected>
#include <string>

#include "engine/net/failure.hpp"
#include "engine/net/proxy/proxy_address.hpp"

namespace kzo::ftp {

struct SocksRoute {
    net::ProxyEndpoint proxy;
};

// Asks the proxy for a connection to host:port; `host` is an IP literal unless the scheme lets the proxy
// resolve names. It fails with the program's own reason, and the system's words where a read or write failed.
asio::awaitable<std::expected<void, net::fail::Net>> socks_connect(asio::ip::tcp::socket& socket,
                                                                   net::ProxyEndpoint proxy, std::string host,
                                                                   std::uint16_t port);

}  // namespace kzo::ftp
