/*
 * Picks the peer receive buffer from the kernel's limit: 4194304 or more gives 4194304, while
 * 4194303 or a limit that can't be read gives 0.
 */
#include "torrent/peer_buffers.hpp"

#include <fstream>

namespace kzo::torrent {

std::uint32_t peer_receive_buffer(std::optional<std::uint64_t> kernel_limit) {
    return kernel_limit && *kernel_limit >= kPeerReceiveBuffer ? kPeerReceiveBuffer : 0;
}

std::optional<std::uint64_t> kernel_receive_buffer_limit() {
    std::ifstream in("/proc/sys/net/core/rmem_max");
    std::uint64_t limit = 0;
    if (in >> limit) return limit;
    return std::nullopt;
}

}  // namespace kzo::torrent
