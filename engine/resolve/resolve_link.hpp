#pragma once
// Follows an address to the answer that delivers the file. The client follows no redirects itself: each
// hop is ours, so cookies, the headers carried and the hop limit follow our rules.

#include <asio/awaitable.hpp>

#include <memory>
#include <vector>

#include "engine/net/http/request.hpp"
#include "engine/request/client.hpp"
#include "engine/request/send_request.hpp"
#include "engine/request/site_handler.hpp"

namespace kzo::engine {

inline constexpr int kMaxRedirects = 20;
// Within this many hops a plain 200 (no type, no disposition, no request body) is looked into when asked.
inline constexpr int kSniffHops = 2;

using SiteHandlerList = std::vector<std::shared_ptr<const SiteHandler>>;

// Sends the resolution's request (a POST when it has a body) and follows the answers to the file:
// - redirects by redirect_target (304 with a Location too): 307 and 308 keep a POST and its body, every
//   other one goes on as a GET without it;
// - for an address a handler claims, the handler rewrites the request and judges its 200 and 206 answers
//   (reading at most kSitePageLimit bytes of an HTML answer, or of one it wants the body of). Its next
//   request carries the current headers (the sign-ins only where carry_headers_to lets them go) with the
//   handler's own headers set over them;
// - an HTML page without Content-Disposition where expects_page_first holds, and, with the resolution's
//   switch, a plain 200 in the first hops whose first bytes are HTML: a meta refresh of at most 10 s is
//   followed. A page with none comes back as it is, for classify_answer; an untyped answer that proved to
//   be a page fails with GotWebPage, since nothing in its headers would tell the caller.
// Every hop counts towards kMaxRedirects; one more is the client's redirect failure. An answer whose
// beginning was read comes back whole: the bytes read are served again first. Any other answer is returned
// as it came; its CDN, peer and scheme go into the client's server facts, and a 403 notes its host and IP
// address in the client's answering slot.
asio::awaitable<engine::ResolveResult> resolve_link(DownloadClient& client, net::Resolution resolution,
                                                    SiteHandlers handlers = {});

// resolve_link bound to a client and handlers, in the form the first request takes.
engine::Resolver link_resolver(std::shared_ptr<DownloadClient> client, SiteHandlerList handlers = {});

}  // namespace kzo::engine
