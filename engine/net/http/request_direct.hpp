#pragma once
// A resolution that sends the download's request as it is and takes the first answer, redirects included:
// for probes and for addresses that need no link resolution.

#include "engine/net/http/request.hpp"
#include "engine/net/http/transport.hpp"

namespace kzo::net {

// Every resolution is sent with `base`'s settings (proxy, certificates, time limits), the resolution's own
// address, headers and body, and the cookie jar's cookies. The transport must outlive the resolver's use.
Resolver direct_resolver(Transport& transport, TransportRequest base);

// The exact length of a body: the announced length when nothing decodes it on the way, else none.
std::optional<std::uint64_t> exact_body_length(const TransportAnswer& answer, bool decoded);

}  // namespace kzo::net
