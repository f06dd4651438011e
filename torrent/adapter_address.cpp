/*
 * Turns the chosen adapter into the one address that torrent sockets bind to, asking first whether
 * an adapter was chosen at all.
 */
#include "torrent/adapter_address.hpp"

#include <algorithm>

namespace kzo::torrent {

std::expected<std::optional<IpAddress>, net::AdapterError> adapter_bind_address(
    const net::AdapterBinding& binding) {
    if (binding.is_none()) return std::nullopt;
    const net::BoundAdapter* bound = binding.as_bound();
    if (bound && bound->ipv4) {
        IpAddress ip;
        const auto bytes = bound->ipv4->to_bytes();
        // An IPv4 address fills only the front of `bytes`.
        std::copy(bytes.begin(), bytes.end(), ip.bytes.begin());
        return ip;
    }
    if (bound && bound->ipv6) {
        IpAddress ip;
        ip.v6 = true;
        const auto bytes = bound->ipv6->to_bytes();
        std::copy(bytes.begin(), bytes.end(), ip.bytes.begin());
        return ip;
    }
    // An error and not an empty result, which callers would read as "no adapter chosen".
    return std::unexpected(net::AdapterError::down(binding.label()));
}

}  // namespace kzo::torrent
