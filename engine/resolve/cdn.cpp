#include "engine/resolve/cdn.hpp"

#include <algorithm>
#include <string_view>

#include "platform/text/text.hpp"

namespace kzo::engine {

namespace {

bool present(const net::HeaderPairs& headers, std::string_view name) {
    return std::any_of(headers.begin(), headers.end(), [&](const auto& header) {
        return platform::equal_ignoring_ascii_case(header.first, name);
    });
}

// Any value of the header holds `needle` (lower case), the value compared in lower case.
bool contains(const net::HeaderPairs& headers, std::string_view name, std::string_view needle) {
    return std::any_of(headers.begin(), headers.end(), [&](const auto& header) {
        return platform::equal_ignoring_ascii_case(header.first, name) &&
               platform::to_ascii_lower(header.second).find(needle) != std::string::npos;
    });
}

}  // namespace

std::optional<std::string> cdn_of(const net::HeaderPairs& headers) {
    if (present(headers, "cf-ray") || contains(headers, "server", "cloudflare")) return "Cloudflare";
    if (present(headers, "x-amz-cf-id") || contains(headers, "via", "cloudfront")) return "Amazon CloudFront";
    if (contains(headers, "x-served-by", "cache-") || present(headers, "x-fastly-request-id"))
        return "Fastly";
    if (contains(headers, "server", "akamai") || present(headers, "x-akamai-transformed") ||
        present(headers, "akamai-grn")) {
        return "Akamai";
    }
    if (present(headers, "x-azure-ref") || present(headers, "x-msedge-ref")) return "Azure Front Door";
    if (present(headers, "x-goog-generation") || contains(headers, "server", "gws") ||
        contains(headers, "via", "google")) {
        return "Google";
    }
    if (present(headers, "x-bunny-cache") || contains(headers, "server", "bunnycdn") ||
        present(headers, "cdn-requestid")) {
        return "Bunny CDN";
    }
    return std::nullopt;
}

void note_answer_facts(net::ServerInfo& info, const net::HeaderPairs& headers,
                       const std::optional<asio::ip::address>& peer, bool https) {
    // Each answer replaces the facts of the one before: no CDN headers means this server is not behind one.
    info.set_cdn(cdn_of(headers));
    if (peer) {
        info.note_peer(*peer, https);
    } else {
        info.set_https(https);
    }
}

}  // namespace kzo::engine
