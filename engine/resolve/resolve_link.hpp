#pragma once
// Follows an address to the answer that delivers the file. The client follows no redirects itself: each
// hop is ours, so cookies, the headers carried and the hop limit follow our rules.

#include <asio/awaitable.hpp>

#include <memory>

#include "engine/net/request.hpp"
#include "engine/resolve/client.hpp"

namespace kzo::engine {

inline constexpr int kMaxRedirects = 20;

// Sends the resolution's request (a POST when it has a body) and follows redirects whose Location is
// visible ASCII and reads as an http or https address: 303, and 301 or 302 after a POST, go on as a GET
// without the body; 307 and 308 keep both. Any other answer is returned as it came; its CDN, peer and
// scheme go into the client's server facts.
asio::awaitable<net::ResolveResult> resolve_link(DownloadClient& client, net::Resolution resolution);

// resolve_link bound to a client, in the form the first request takes.
net::Resolver link_resolver(std::shared_ptr<DownloadClient> client);

}  // namespace kzo::engine
