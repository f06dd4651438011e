#pragma once
// The pieces of one chosen stream: the plan's own list, or its HLS media playlist fetched (redirects
// followed by hand, the way a browser connects when a bot check asks for it) and read.

#include <asio/awaitable.hpp>

#include <expected>
#include <memory>
#include <vector>

#include "engine/net/http/browser_client.hpp"
#include "engine/net/http/cookie_jar.hpp"
#include "engine/request/options.hpp"
#include "tools/streams/media_playlist.hpp"
#include "tools/streams/stream_plan.hpp"

namespace kzo::tools {

struct StreamPieces {
    std::vector<Piece> pieces;  // never empty
    // Present when the playlist had to be fetched the way a browser connects: the pieces go that way too.
    std::shared_ptr<net::BrowserLikeClient> browser_client;
};

// Runs on a strand of its own on the awaiting task's executor. Takes its arguments by value: the task
// starts only when awaited.
asio::awaitable<std::expected<StreamPieces, MediaPlaylistFailure>> fetch_media_playlist(
    StreamPlan plan, engine::DownloadOptions options);

// The valid pairs as request headers; a later value of a name replaces an earlier one.
net::HeaderPairs headers_from_pairs(const HeaderList& pairs);

}  // namespace kzo::tools
