#pragma once
// The one place a page's GET is put together: the headers asked for, the jar's cookies, and the browser
// identity that Google Drive wants to see when the download has no agent of its own.

#include <expected>

#include "engine/failure/download_failure.hpp"
#include "engine/net/addresses/url.hpp"
#include "engine/net/failure.hpp"
#include "engine/net/http/cookie_jar.hpp"
#include "engine/net/http/transport.hpp"
#include "engine/request/client.hpp"
#include "engine/sites/site_addresses.hpp"

namespace kzo::engine {

// The client's request for the address carrying `headers`, with the Cookie header the jar gives for it
// (sync_request_cookies). With `browser` set, on a Google Drive host and without a User-Agent among the
// headers, the browser identity's User-Agent is added: Drive serves other agents pages a download can't
// read.
std::expected<net::TransportRequest, engine::DownloadFailure> page_request_headers(
    const DownloadClient& client, const net::Url& url, net::HeaderPairs headers, bool browser,
    net::CookieJar* jar = nullptr, const sites::SiteAddresses& addresses = {});

// Whether a download's page requests ask for the browser identity: the options ask for a browser-like
// request, or the download's agent is the old built-in one.
bool wants_browser_agent(bool browser_like, std::string_view user_agent);

}  // namespace kzo::engine
