#include "engine/resolve/page_request.hpp"

#include "engine/failure/download_failure.hpp"
#include "engine/net/http/request.hpp"
#include "engine/net/http/user_agent.hpp"
#include "engine/sites/google_drive.hpp"

namespace kzo::engine {

std::expected<net::TransportRequest, engine::DownloadFailure> page_request_headers(
    const DownloadClient& client, const net::Url& url, net::HeaderPairs headers, bool browser,
    net::CookieJar* jar, const sites::SiteAddresses& addresses) {
    auto request = client.request_for(url);
    if (!request) return std::unexpected(std::move(request.error()));
    if (jar) net::sync_request_cookies(*jar, request->address, headers, true);
    if (browser && !net::header_value(headers, "User-Agent") && sites::on_drive_host(url, addresses)) {
        headers.emplace_back("User-Agent", net::default_user_agent());
    }
    request->method = "GET";
    request->headers = std::move(headers);
    return request;
}

bool wants_browser_agent(bool browser_like, std::string_view user_agent) {
    return browser_like || user_agent == net::kLegacyDefaultUserAgent;
}

}  // namespace kzo::engine
