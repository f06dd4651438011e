#pragma once
// A download's first send with its fallbacks (the host's other address family, the fallback identities),
// shared by the task and the file-information probe.

#include <asio/awaitable.hpp>

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/failure/download_failure.hpp"
#include "engine/net/addresses/url.hpp"
#include "engine/net/dns/server_memory.hpp"
#include "engine/net/failure.hpp"
#include "engine/net/http/browser_client.hpp"
#include "engine/net/http/request.hpp"
#include "engine/request/client.hpp"
#include "engine/request/first_request.hpp"
#include "engine/request/options.hpp"
#include "engine/request/running.hpp"
#include "platform/runtime/cancel_token.hpp"
#include "platform/runtime/runtime.hpp"

namespace kzo::engine {

// Whose first request it is: the client it sends with (replaced when the other family answers), the
// options the choice is kept in, where its log lines go. Borrowed for the whole send.
struct FirstRequestPlace {
    std::shared_ptr<DownloadClient>& client;
    DownloadOptions& options;
    RunningDownload& running;
    platform::CancelToken cancel;
    // Looks a host up the transport looked up itself, so its other family is known; none: not looked up.
    platform::Runtime* runtime = nullptr;
    std::function<std::shared_ptr<DownloadClient>(const DownloadOptions&)> make_client;
    std::function<void(std::string)> log;
    // An open answer that stands for the first send (a probe's); taken by it.
    std::optional<net::Resolved>* open = nullptr;
    FallbackChoice chosen;  // filled by the send
    // Set when the download connects the way a browser does: every send goes through it.
    std::shared_ptr<net::BrowserLikeClient> browser = nullptr;
};

struct FirstSend {
    net::Url url;
    net::HeaderPairs headers;  // complete, the agent included
    net::RequestOptions request;
    bool look_into_untyped = false;
    bool strict_html = false;  // an HTML answer is not the file even when it could be
};

// The first request with its retries and redirects, classified (is it the file?). A 403 from an address
// of one family is asked once more over the host's other family; a refusal of the default identity
// (403, bot check, a page) is asked once with each fallback agent. What answers is kept in the place's
// options and client and noted in `place.chosen`; when nothing answers, the first failure stands.
asio::awaitable<std::expected<net::Resolved, engine::DownloadFailure>> send_first_request(
    FirstRequestPlace& place, FirstSend send);

}  // namespace kzo::engine
