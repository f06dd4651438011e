#pragma once
// A video described from an HLS master playlist and its first media playlist, without the helper program.
// Cautious: every doubt gives none, and the caller asks the helper program instead.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/net/addresses/url.hpp"
#include "tools/manifest/master_playlist.hpp"
#include "tools/video/video_info.hpp"

namespace kzo::tools {

struct Origin {
    std::string scheme;
    std::optional<std::string> host;  // ASCII lower case
    std::optional<std::uint16_t> port;
    bool operator==(const Origin&) const = default;
};

// The checks made before any request: an http(s) address written as the parser writes it, of plain
// address characters, whose path ends in ".m3u8".
bool is_manifest_address(std::string_view text);
std::optional<std::string> playlist_title(const net::Url& address);
Origin address_origin(const net::Url& address);
bool any_other_origin(const std::vector<PlaylistVariant>& variants, const Origin& origin);
std::vector<Format> largest_size_only(const std::vector<Format>& group);
std::vector<SubtitleTrack> manifest_subtitles(const std::vector<std::string>& languages);
// Ascending: no picture first, then the smaller side, rate, codec ranks, rate of bits, sound and label.
bool variant_order(const PlaylistVariant& a, const PlaylistVariant& b);
// The whole seconds of a finished, unprotected media playlist; at least 1.
std::optional<std::uint64_t> media_playlist_duration(std::string_view text);
// The master playlist (fetched finally from `final_address`) and the media playlist of its first variant.
std::optional<VideoInfo> manifest_video_info(std::string_view master, const net::Url& final_address,
                                             std::string_view media);
// The address of the media playlist whose duration the description needs.
std::optional<std::string> first_media_address(std::string_view master, const net::Url& final_address);

}  // namespace kzo::tools
