#pragma once
// The one reading of the chosen network adapter for every torrent session, the app's and the command
// line's alike: a user who binds the program to a VPN's adapter keeps its torrents on it too.

#include <expected>
#include <optional>

#include "engine/net/addresses/adapter.hpp"
#include "torrent/trackers.hpp"

namespace kzo::torrent {

// None without a chosen adapter; a connected adapter's IPv4 address, else its IPv6 one; the adapter's
// error (kind Down, naming it) when it is not connected.
std::expected<std::optional<IpAddress>, net::AdapterError> adapter_bind_address(
    const net::AdapterBinding& binding);

}  // namespace kzo::torrent
