#pragma once
// A file host's own steps during link resolution. resolve_link asks every handler in turn; the first
// that claims an address may change the request before it is sent and inspect the answers of that host.
// Base addresses are configurable so the handlers can be pointed at local servers.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "engine/failure/download_failure.hpp"
#include "engine/net/addresses/url.hpp"
#include "engine/net/failure.hpp"
#include "engine/net/http/cookie_jar.hpp"

namespace kzo::engine {

// The request resolve_link is about to send (or a handler's next one).
struct SiteRequest {
    std::string address;
    net::HeaderPairs headers;
    std::optional<std::string> body;  // a POST when present (form posts)
};

// A 200 or 206 answer from a claimed host. `body_prefix` holds at most kSitePageLimit bytes of the
// body; it is read only when the answer is HTML or the handler said `wants_body` for it.
struct SiteAnswer {
    const net::Url& url;
    std::uint16_t status = 0;
    const net::HeaderPairs& headers;
    std::string_view body_prefix;
};

inline constexpr std::size_t kSitePageLimit = 2 * 1024 * 1024;

// The handler's verdict on an answer: send another request (the answer is dropped), take this answer as
// the file, or fail with the host's refusal.
struct SiteNext {
    SiteRequest request;
};
struct SiteFile {};
using SiteStep = std::variant<SiteNext, SiteFile, engine::DownloadFailure>;

class SiteHandler {
  public:
    virtual ~SiteHandler() = default;
    virtual bool claims(const net::Url& url) const = 0;
    // Before sending: may change the address, headers or body (an address form the host prefers).
    virtual void rewrite(const net::Url& url, SiteRequest& request) const = 0;
    // Whether resolve_link should read the body prefix of this answer even when it is not HTML.
    virtual bool wants_body(const net::Url& url, const net::HeaderPairs& headers) const = 0;
    virtual SiteStep inspect(const SiteAnswer& answer) const = 0;
};

// The handlers resolve_link consults, in order; an empty span means none.
using SiteHandlers = std::span<const std::shared_ptr<const SiteHandler>>;

}  // namespace kzo::engine
