#pragma once
// Fetching a listing's pages through link resolution on a download's client.

#include <memory>

#include "engine/net/http/cookie_jar.hpp"
#include "engine/request/client.hpp"
#include "engine/request/fetched_page.hpp"

namespace kzo::engine {

// Pages fetched through resolve_link on the client, with the jar's cookies. Both are kept by the fetch.
PageFetch client_page_fetch(std::shared_ptr<DownloadClient> client,
                            std::shared_ptr<net::CookieJar> jar = nullptr);

}  // namespace kzo::engine
