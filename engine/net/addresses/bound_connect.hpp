#pragma once
// The connect that keeps a TCP connection on the chosen adapter.

#include <asio/awaitable.hpp>
#include <asio/ip/tcp.hpp>

#include "engine/net/addresses/adapter.hpp"
#include "platform/files/io_error.hpp"

namespace kzo::net {

// A TCP connection through the adapter: bound to the adapter's address of the destination's family and
// pinned to the interface (SO_BINDTODEVICE), since the address alone does not decide the route. No time
// limit of its own. A refused binding fails with a network-unreachable error carrying the adapter text.
asio::awaitable<platform::IoResult<asio::ip::tcp::socket>> connect_bound(AdapterBinding binding,
                                                                         asio::ip::tcp::endpoint destination);

}  // namespace kzo::net
