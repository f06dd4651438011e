#pragma once
// Reading answers: whether one is the file or which failure it means, and the small header rules the link
// resolution and the download task share.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/failure/download_failure.hpp"
#include "engine/net/addresses/url.hpp"
#include "engine/net/failure.hpp"
#include "engine/net/http/cookie_jar.hpp"
#include "engine/request/html_answer.hpp"
#include "engine/request/site_handler.hpp"

namespace kzo::engine {

// A 403 from a bot wall: "cf-mitigated: challenge", or an AkamaiGHost server with an HTML page.
bool is_bot_check(std::uint16_t status, const net::HeaderPairs& headers);
// The Retry-After delay in whole seconds, or until an HTTP date; none when missing or unreadable.
std::optional<std::chrono::seconds> retry_after(
    const net::HeaderPairs& headers,
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now());
// Addresses that answer with a page in front of the file: the pages of the file hosts the handlers know
// (a handler claims the address), and download scripts at the top of a site.
bool expects_page_first(const net::Url& url, SiteHandlers handlers);
// None when the answer is the file; else the failure it means. An HTML answer without Content-Disposition
// is the page, not the file, when `strict_html` is set or expects_page_first holds.
std::optional<engine::DownloadFailure> classify_answer(std::uint16_t status, const net::HeaderPairs& headers,
                                                       const net::Url& url, bool strict_html,
                                                       SiteHandlers handlers);

// Where a 3xx answer sends the request on, for every request of a download: any status 300 to 399 with a
// Location of tabs and visible ASCII that reads, against `from`, as an http or https address. None when the
// answer is no redirect to follow.
std::optional<net::Url> redirect_target(std::uint16_t status, const net::HeaderPairs& headers,
                                        const net::Url& from);

// The headers for the next hop of a redirect: Cookie, Authorization and Proxy-Authorization stay only on
// the same host and port, and never when leaving https.
net::HeaderPairs carry_headers_to(const net::HeaderPairs& headers, const net::Url& from, const net::Url& to);
// The headers of a redirect's next hop: carry_headers_to, and with `with_answer_cookies` the redirect
// answer's own cookies when the hop stays on the host (or its file host) and does not leave https.
net::HeaderPairs redirect_headers(const net::HeaderPairs& headers, const net::Url& from, const net::Url& to,
                                  const net::HeaderPairs& answer_headers, bool with_answer_cookies);
// Adds the name=value part of each Set-Cookie line to the Cookie header, pairs joined with "; ".
void add_cookie_header(net::HeaderPairs& headers, const std::vector<std::string>& set_cookie_lines);

// Removes every header of that name (ASCII case ignored), then appends it.
void set_header(net::HeaderPairs& headers, std::string_view name, std::string value);
void remove_header(net::HeaderPairs& headers, std::string_view name);

}  // namespace kzo::engine
