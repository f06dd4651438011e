#pragma once
// Asio's TCP endpoint without its sockets: the records that only hold server addresses (the DNS choice in a
// download's options, the name servers) are read by most of the engine, and <asio/ip/tcp.hpp> brings every
// socket and acceptor type. The alias is the very type `asio::ip::tcp::endpoint`; a file that names `tcp`
// itself, opens a socket or asks an endpoint's protocol includes <asio/ip/tcp.hpp>.

#include <asio/ip/basic_endpoint.hpp>

namespace asio::ip {
class tcp;
}  // namespace asio::ip

namespace kzo::net {

using TcpEndpoint = asio::ip::basic_endpoint<asio::ip::tcp>;

}  // namespace kzo::net
