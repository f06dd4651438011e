#pragma once
// The body length an answer promises, for the engine's resolutions (engine/request/direct_resolver.hpp).

#include "engine/net/http/request.hpp"
#include "engine/net/http/transport.hpp"

namespace kzo::net {

// The exact length of a body: the announced length when nothing decodes it on the way, else none.
std::optional<std::uint64_t> exact_body_length(const TransportAnswer& answer, bool decoded);

}  // namespace kzo::net
