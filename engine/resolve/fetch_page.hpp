#pragma once
// Fetching a web page to read it (a folder index, a page of links): resolved like a download's first
// request, read up to a limit and decoded to UTF-8.

#include <asio/awaitable.hpp>

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "engine/failure/download_failure.hpp"
#include "engine/net/addresses/url.hpp"
#include "engine/net/failure.hpp"
#include "engine/net/http/request.hpp"
#include "engine/request/client.hpp"
#include "engine/request/send_request.hpp"
#include "engine/resolve/inspect.hpp"
#include "platform/runtime/cancel_token.hpp"

namespace kzo::engine {

struct DecodedPage {
    std::string text;  // UTF-8
    std::string final_url;
};

// At most `limit` bytes of the page, decoded from the charset of its Content-Type or its meta tag (UTF-8
// when neither names one ICU knows), malformed bytes replaced. A failure status fails; a page where a file
// was expected does not, since a page is what is asked for here.
asio::awaitable<std::expected<DecodedPage, engine::DownloadFailure>> fetch_page(
    EngineRequest request, net::Url url, std::size_t limit, platform::CancelToken cancel = {});

// A page's open answer, resolved like a download's first request with the options' agent, cookies and
// handlers: a failure status fails, a page where a file was expected does not. `client`, `options` and
// `url` must outlive the awaiting.
asio::awaitable<engine::ResolveResult> open_page(DownloadClient& client, const DownloadOptions& options,
                                                 net::HeaderPairs headers, const net::Url& url,
                                                 platform::CancelToken cancel);

// The page's bytes as UTF-8: `charset` when given and known, else the page's own meta charset, else UTF-8.
std::string decode_page(std::string_view bytes, std::optional<std::string_view> charset);

// The charset parameter of a Content-Type, unquoted; none when absent.
std::optional<std::string> charset_of(std::string_view content_type);

}  // namespace kzo::engine
