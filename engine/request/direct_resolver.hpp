#pragma once
// A resolution that sends the download's request as it is and takes the first answer, redirects included:
// for probes and for addresses that need no link resolution.

#include "engine/net/http/request_direct.hpp"
#include "engine/net/http/transport.hpp"
#include "engine/request/send_request.hpp"

namespace kzo::engine {

// Every resolution is sent with `base`'s settings (proxy, certificates, time limits), the resolution's own
// address, headers and body, and the cookie jar's cookies. The transport must outlive the resolver's use.
Resolver direct_resolver(net::Transport& transport, net::TransportRequest base);

}  // namespace kzo::engine
