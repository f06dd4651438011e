#pragma once
// The process-wide memory of hosts that allow fewer connections than asked for: host -> n, kept for ten
// minutes after it was learnt, so the next download from that host starts at n instead of being refused
// again. A host is its name and port: two ports of one name are two servers.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/runtime/clock.hpp"

namespace kzo::engine {

inline constexpr std::chrono::minutes kHostLimitMemory{10};

// Remembers (or replaces) the host's limit; host names compare without ASCII case.
void remember_host_limit(std::string_view host, std::uint16_t port, std::uint32_t n,
                         const platform::Clock& clock = platform::default_clock());
// The limit learnt within the last kHostLimitMemory; none for a host never limited or an old entry.
std::optional<std::uint32_t> remembered_host_limit(std::string_view host, std::uint16_t port,
                                                   const platform::Clock& clock = platform::default_clock());
// Every limit learnt within the last kHostLimitMemory as (lower-case host name, n), by name then port.
std::vector<std::pair<std::string, std::uint32_t>> learned_host_limits(
    const platform::Clock& clock = platform::default_clock());
// Forgets every host (tests).
void forget_host_limits();

}  // namespace kzo::engine
