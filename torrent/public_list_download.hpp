#pragma once
// The public tracker list's download, for the window's fetch and the console's torrent-get alike: the
// program's own download task into a temporary file of the torrents folder, cut at 262144 bytes.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <variant>

#include <asio/awaitable.hpp>

#include "engine/net/addresses/url.hpp"
#include "engine/request/options.hpp"
#include "engine/request/running.hpp"
#include "platform/runtime/clock.hpp"

namespace kzo::platform {
class Runtime;
}

namespace kzo::torrent {

inline constexpr std::size_t kPublicListLimit = 262144;

// Why no list came: the download's own failure, or a plain text (too large, the file unreadable).
using PublicListFailure = std::variant<engine::DownloadFailure, std::string>;

// "public-trackers-<nanoseconds>.part-of-kzo" in the folder.
std::filesystem::path public_list_temp_path(const std::filesystem::path& folder,
                                            const platform::Clock& clock);

// The list's bytes, or why not; the download is cancelled once it is known to pass the limit, and none of
// its files is left behind.
asio::awaitable<std::expected<std::string, PublicListFailure>> download_public_list(
    platform::Runtime& runtime, const net::Url& url, const std::filesystem::path& folder,
    engine::DownloadOptions options, const platform::Clock& clock);

}  // namespace kzo::torrent
