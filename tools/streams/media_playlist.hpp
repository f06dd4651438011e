#pragma once
// The text side of an HLS media playlist: its pieces, byte ranges, keys and initialisation sections.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/net/addresses/url.hpp"
#include "tools/streams/stream_plan.hpp"

namespace kzo::tools {

// A failure text, or a refusal (live, protected) that sends the stream back to yt-dlp.
struct MediaPlaylistFailure {
    std::optional<FetchRefusal> refusal;
    std::string text;
    bool operator==(const MediaPlaylistFailure&) const = default;
};
// The refusal's words ("a live stream still being recorded"), else the failure's text.
std::string media_playlist_failure_text(const MediaPlaylistFailure& failure);

// The pieces of the playlist text read at `base` (its final address); `extras` are the plan's query
// additions.
std::expected<std::vector<Piece>, MediaPlaylistFailure> read_media_playlist(
    std::string_view text, const net::Url& base, const fetch::MediaPlaylist& extras);

std::map<std::string, std::string> parse_attributes(std::string_view text);
std::optional<ByteRange> parse_byterange(std::string_view text, std::uint64_t default_offset);
std::string append_query(const std::string& address, const std::optional<std::string>& extra);
// The HLS default: eight zero bytes and the sequence number, most significant first.
std::array<std::uint8_t, 16> sequence_iv(std::uint64_t sequence);
// "0x" and 1 to 32 hexadecimal digits, padded on the left.
std::optional<std::array<std::uint8_t, 16>> parse_iv(std::string_view text);

}  // namespace kzo::tools
