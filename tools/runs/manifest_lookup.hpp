#pragma once
// The look-up of a video from its HLS master playlist alone, without the helper program: the playlist and
// its first variant's media playlist fetched with the browser's data while they stay on the first address's
// origin (small plain UTF-8 text only), and described by the strict reader.
// It never fails aloud: any doubt, failure or cancel gives none.

#include <asio/awaitable.hpp>

#include <cstddef>
#include <optional>
#include <string>

#include "platform/runtime/cancel_token.hpp"
#include "tools/runs/declared_lookup.hpp"
#include "tools/video/video_info.hpp"

namespace kzo::tools {

// The most of a master or media playlist read, and the redirects one playlist's fetch follows.
inline constexpr std::size_t kManifestReadLimit = 2097152;
inline constexpr int kPlaylistRedirects = 5;

// None for an address that is no manifest address (tools/manifest/manifest_info.hpp), a playlist that
// cannot be fetched or is not fully understood, or the token cancelled. Takes its arguments by value: the
// task starts only when awaited.
asio::awaitable<std::optional<VideoInfo>> lookup_manifest(std::string address, BrowserData context,
                                                          EngineContext engine, platform::CancelToken cancel);

}  // namespace kzo::tools
