#pragma once
// The videos a page declares for others to find: structured data (ld+json VideoObject), Open Graph video
// tags and the player card.

#include <asio/awaitable.hpp>

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/failure/download_failure.hpp"
#include "engine/net/addresses/url.hpp"
#include "engine/net/failure.hpp"
#include "engine/request/options.hpp"
#include "platform/runtime/cancel_token.hpp"

namespace kzo::engine {

// A page announcing more than this is not read as a page; of any other at most this much is read.
inline constexpr std::size_t kDeclaredVideoPageLimit = 262144;

struct PageVideo {
    std::string address;  // http or https, resolved against the page, without a fragment
    std::optional<std::string> title;
    bool main = false;
    bool operator==(const PageVideo&) const = default;
};

struct PageVideos {
    std::vector<PageVideo> structured_data;
    std::vector<PageVideo> open_graph;
    std::vector<PageVideo> player_card;
    bool operator==(const PageVideos&) const = default;
};

// The videos declared in a fetched page. An address already listed is not added again; its `main` flag is
// or-ed into the earlier entry.
PageVideos declared_videos_in(const net::Url& page, std::string_view html);

// Fetches the page as a download's first request would (its agent, cookies, proxy) and reads its
// declarations. Fails when the page cannot be fetched or answers with a failure status.
asio::awaitable<std::expected<PageVideos, engine::DownloadFailure>> find_declared_videos(
    net::Url page, net::HeaderPairs headers, DownloadOptions options, platform::CancelToken cancel = {});

}  // namespace kzo::engine
