#pragma once
// The receive buffer the engine asks for on its peer sockets. The one UDP socket every uTP peer shares drops
// a fast seed's bursts when the machine is busy and the engine's thread reads late; a bigger buffer holds
// them. The engine sets the same size on its TCP peer sockets, where a fixed size stops the kernel's own
// growth of the buffer, so the size is asked only where the kernel grants it whole: then the TCP window it
// holds is as wide as the kernel's default ceiling would grow to. Elsewhere the kernel's defaults stay.

#include <cstdint>
#include <optional>

namespace kzo::torrent {

inline constexpr std::uint32_t kPeerReceiveBuffer = 4u << 20;

// The size for the engine's setting (0: the kernel's default) given the kernel's limit on what a program may
// ask for (net.core.rmem_max); none read, none asked.
std::uint32_t peer_receive_buffer(std::optional<std::uint64_t> kernel_limit);

// net.core.rmem_max, if it can be read.
std::optional<std::uint64_t> kernel_receive_buffer_limit();

}  // namespace kzo::torrent
