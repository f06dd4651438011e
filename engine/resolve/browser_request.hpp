#pragma once
// Requests through the browser-imitating client. The engine follows redirects itself, so that every hop
// passes the adapter check, cookies and headers travel between hops by our rules, and the caller learns
// the final address.

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>

#include "engine/failure/download_failure.hpp"
#include "engine/net/addresses/url.hpp"
#include "engine/net/dns/server_memory.hpp"
#include "engine/net/failure.hpp"
#include "engine/net/http/browser_client.hpp"
#include "engine/net/http/request.hpp"
#include "engine/net/http/transport.hpp"
#include "engine/request/options.hpp"
#include "engine/request/site_handler.hpp"
#include "platform/runtime/cancel_token.hpp"

namespace kzo::engine {

struct BrowserLikeAnswer {
    std::uint16_t status = 0;
    net::HttpVersion version = net::HttpVersion::Http1;
    net::HeaderPairs headers;
    net::Url address;                     // the address whose answer this is
    std::optional<std::uint64_t> length;  // the body's exact length when known
    // The caller's headers as carried to the final address, redirect answers' cookies included (the
    // per-hop User-Agent, Accept-Encoding and jar cookies are not).
    net::HeaderPairs carried_headers;
    net::ConnectionSlot slot;  // held as long as the answer; declared before the body so it goes last
    std::unique_ptr<net::Exchange> body;
};

// Sends a GET and follows up to 20 redirects (redirect_target, always again with GET); the 21st redirect
// fails as a connect failure, "too many redirects". `identity` asks for an unencoded body. Cancelling the
// token ends the call with Cancelled.
asio::awaitable<std::expected<BrowserLikeAnswer, engine::DownloadFailure>> send_browser_like_request(
    net::HeaderPairs headers, net::Url address, std::shared_ptr<net::BrowserLikeClient> client,
    platform::CancelToken cancel, bool identity);

// A resolution sent through the browser-imitating client as a GET with its own redirects, answered as the
// regular resolver answers (the answering server noted in `server`, when given); the request's connection
// group is held as long as the body.
asio::awaitable<std::expected<net::Resolved, engine::DownloadFailure>> resolve_as_browser(
    std::shared_ptr<net::BrowserLikeClient> client, net::Resolution resolution, platform::CancelToken cancel,
    bool identity, net::SharedServerInfo server = nullptr);

// Whether a request of the download to `address` goes through the browser-imitating client: the options
// ask for it, it is a GET, and no file-host handler claims the address (handlers rewrite requests and post
// forms, which only the regular resolver does).
bool sends_as_browser(const DownloadOptions& options, const net::Url& address);

// None when the answer is the file; else the failure it means.
std::optional<engine::DownloadFailure> classify_answer(const BrowserLikeAnswer& answer, bool strict_html,
                                                       SiteHandlers handlers);

// The next piece of the answer's body (an empty text at its end), failures as the client reports them.
asio::awaitable<std::expected<std::string, engine::DownloadFailure>> next_body_chunk(
    BrowserLikeAnswer& answer);

// The client of one download: the browser its User-Agent names, the download's proxy, certificates, fixed
// addresses, time limits, adapter and cookie jar. `address` is the download's first address.
std::expected<std::shared_ptr<net::BrowserLikeClient>, engine::DownloadFailure> browser_like_client(
    asio::any_io_executor executor, const DownloadOptions& options, const net::Url& address);

}  // namespace kzo::engine
