#pragma once
// What the fallbacks of a download's first request settled on, apart from the first request's helpers: a
// link's first answer carries it, and that record is read across the core, which needs no client for it.

#include <optional>
#include <string>

#include "engine/net/dns/server_memory.hpp"

namespace kzo::engine {

// What the fallbacks of a first request settled on; later requests for the same link keep it.
struct FallbackChoice {
    std::optional<net::FamilySwitch> family;  // the host and the family that refused it
    std::optional<std::string> agent;         // the fallback agent the server took instead of the default
};

}  // namespace kzo::engine
