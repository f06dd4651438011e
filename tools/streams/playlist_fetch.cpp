#include "tools/streams/playlist_fetch.hpp"

#include <asio/co_spawn.hpp>
#include <asio/strand.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <fmt/format.h>

#include "engine/net/failure.hpp"
#include "engine/net/http/header_fields.hpp"
#include "engine/net/http/request.hpp"
#include "engine/resolve/answer.hpp"
#include "engine/resolve/browser_request.hpp"
#include "engine/task/one_off_client.hpp"
#include "platform/text/text.hpp"

namespace kzo::tools {

namespace {

constexpr int kMostRedirects = 5;
// A media playlist of hours in short pieces stays far below this; more is no playlist.
constexpr std::size_t kMostPlaylistBytes = 32 * 1024 * 1024;

MediaPlaylistFailure failure(engine::DownloadFailure cause) {
    return playlist_failure::Fetch{std::move(cause)};
}

bool is_redirect(std::uint16_t status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

struct Fetched {
    std::uint16_t status = 0;
    net::HeaderPairs headers;
    net::Url address;  // the final one
    std::string body;
};

// One GET and at most five redirects, each hop's headers as they may go; the body only for a success.
asio::awaitable<std::expected<Fetched, MediaPlaylistFailure>> fetch_plain(
    engine::DownloadClient& client, const engine::DownloadOptions& options, net::Url url,
    net::HeaderPairs headers) {
    for (int hop = 0;; ++hop) {
        auto request = client.request_for(url);
        if (!request) co_return std::unexpected(failure(std::move(request.error())));
        request->headers = headers;
        if (!net::header_value(headers, "User-Agent"))
            request->headers.emplace_back("User-Agent", options.effective_user_agent());
        auto opening = client.open(std::move(*request));
        auto opened = co_await std::move(opening);
        if (!opened) co_return std::unexpected(failure(std::move(opened.error())));
        const net::TransportAnswer& head = (*opened)->answer();
        if (is_redirect(head.status)) {
            auto location = net::header_value(head.headers, "Location");
            std::optional<net::Url> next = location ? net::Url::join(url, *location) : std::nullopt;
            if (!next || (next->scheme() != "http" && next->scheme() != "https"))
                co_return std::unexpected(playlist_failure::RedirectNowhere{});
            if (hop >= kMostRedirects) co_return std::unexpected(playlist_failure::TooManyRedirects{});
            headers = engine::carry_headers_to(headers, url, *next);
            url = std::move(*next);
            continue;
        }
        Fetched fetched{head.status, head.headers, url, {}};
        if (head.status >= 200 && head.status <= 299) {
            auto reading = (*opened)->read_all(kMostPlaylistBytes);
            auto body = co_await std::move(reading);
            if (!body) co_return std::unexpected(failure(std::move(body.error())));
            fetched.body = std::move(*body);
        }
        co_return fetched;
    }
}

struct BrowserFetched {
    std::string body;
    net::Url address;
    std::shared_ptr<net::BrowserLikeClient> client;
};

// The one retry the way a browser connects; none when it cannot be made or is refused too.
asio::awaitable<std::expected<std::optional<BrowserFetched>, MediaPlaylistFailure>> fetch_as_browser(
    engine::DownloadOptions options, net::Url url, net::HeaderPairs headers) {
    auto executor = co_await asio::this_coro::executor;
    auto client = engine::browser_like_client(executor, options, url);
    if (!client) co_return std::nullopt;
    auto sending = engine::send_browser_like_request(headers, url, *client, platform::CancelToken(), true);
    auto sent = co_await std::move(sending);
    if (!sent || sent->status < 200 || sent->status > 299) co_return std::nullopt;
    BrowserFetched fetched;
    fetched.address = sent->address;
    fetched.client = *client;
    for (;;) {
        auto reading = engine::next_body_chunk(*sent);
        auto chunk = co_await std::move(reading);
        if (!chunk) co_return std::unexpected(failure(std::move(chunk.error())));
        if (chunk->empty()) break;
        if (fetched.body.size() + chunk->size() > kMostPlaylistBytes)
            co_return std::unexpected(playlist_failure::TooLong{});
        fetched.body += *chunk;
    }
    co_return fetched;
}

asio::awaitable<std::expected<StreamPieces, MediaPlaylistFailure>> fetch_hls(
    StreamPlan plan, engine::DownloadOptions options) {
    const auto& extras = std::get<fetch::MediaPlaylist>(plan.fetch);
    auto url = net::Url::parse(plan.address);
    if (!url) co_return std::unexpected(playlist_failure::NotWebAddress{});
    const net::HeaderPairs headers = headers_from_pairs(plan.headers);
    auto executor = co_await asio::this_coro::executor;
    auto client = engine::one_off_client(executor, options);
    if (!client) co_return std::unexpected(failure(std::move(client.error())));
    auto fetching = fetch_plain(**client, options, *url, headers);
    auto fetched = co_await std::move(fetching);
    if (!fetched) co_return std::unexpected(std::move(fetched.error()));
    std::shared_ptr<net::BrowserLikeClient> browser;
    if (fetched->status == 412 || engine::is_bot_check(fetched->status, fetched->headers)) {
        auto again = fetch_as_browser(options, fetched->address,
                                      engine::carry_headers_to(headers, *url, fetched->address));
        auto retried = co_await std::move(again);
        if (!retried) co_return std::unexpected(std::move(retried.error()));
        if (!*retried) co_return std::unexpected(playlist_failure::Answered{fetched->status});
        fetched->status = 200;
        fetched->body = std::move((*retried)->body);
        fetched->address = std::move((*retried)->address);
        browser = std::move((*retried)->client);
    } else if (fetched->status < 200 || fetched->status > 299) {
        co_return std::unexpected(playlist_failure::Answered{fetched->status});
    }
    auto pieces = read_media_playlist(platform::lossy_utf8(fetched->body), fetched->address, extras);
    if (!pieces) co_return std::unexpected(std::move(pieces.error()));
    co_return StreamPieces{std::move(*pieces), std::move(browser)};
}

}  // namespace

net::HeaderPairs headers_from_pairs(const HeaderList& pairs) {
    net::HeaderPairs out;
    for (const auto& [name, value] : pairs) {
        if (!net::valid_header_name(name) || !net::valid_header_value(value)) continue;
        engine::set_header(out, name, value);
    }
    return out;
}

asio::awaitable<std::expected<StreamPieces, MediaPlaylistFailure>> fetch_media_playlist(
    StreamPlan plan, engine::DownloadOptions options) {
    if (const auto* pieces = std::get_if<fetch::Pieces>(&plan.fetch))
        co_return StreamPieces{pieces->pieces, nullptr};
    if (!std::holds_alternative<fetch::MediaPlaylist>(plan.fetch))
        co_return std::unexpected(playlist_failure::NotInPieces{});
    // The client is used on one strand only: its connections are not shared between threads.
    auto strand = asio::make_strand(co_await asio::this_coro::executor);
    auto work = fetch_hls(std::move(plan), std::move(options));
    co_return co_await asio::co_spawn(strand, std::move(work), asio::use_awaitable);
}

}  // namespace kzo::tools
