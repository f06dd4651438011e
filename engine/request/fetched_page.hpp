#pragma once
// A whole page or API answer fetched for a listing, and the fetch a listing is handed: one request followed
// through its redirects, the body read into memory up to a limit.

#include <asio/awaitable.hpp>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>

#include "engine/failure/download_failure.hpp"
#include "engine/net/failure.hpp"
#include "engine/net/http/cookie_jar.hpp"
#include "engine/request/site_handler.hpp"

namespace kzo::engine {

struct FetchedPage {
    std::string address;  // where the answer came from, after redirects
    std::uint16_t status = 0;
    net::HeaderPairs headers;
    std::string body;
};

// Any answer is a page (its status is the caller's to judge); a transfer failure, or a body longer than
// `limit`, is the failure.
using PageFetch = std::function<asio::awaitable<std::expected<FetchedPage, engine::DownloadFailure>>(
    SiteRequest request, std::size_t limit)>;

// A listing's requests: the folder link's own headers (user agent, cookies, sign-ins) and how to fetch.
struct ListingRequest {
    net::HeaderPairs headers;
    PageFetch fetch;
};

}  // namespace kzo::engine
