#pragma once
// The text side of an HLS media playlist: its pieces, byte ranges, keys and initialisation sections.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/failure/download_failure.hpp"
#include "engine/net/addresses/url.hpp"
#include "engine/request/running.hpp"
#include "tools/streams/stream_plan.hpp"

namespace kzo::tools {

// Why a media playlist gave no pieces: a refusal (live, protected) that sends the stream back to yt-dlp, a
// list without pieces to fetch, or its fetch's failure; kept as a value until the log line words it, in
// English, or the run's retry keeps it as a run's failure, worded where it is shown.
namespace playlist_failure {
struct Refused {
    FetchRefusal refusal;
    bool operator==(const Refused&) const = default;
};
struct NoPieces {  // nothing here this fetches: no piece, a master list, an address it does not fetch
    bool operator==(const NoPieces&) const = default;
};
struct MalformedIv {  // a key's IV that is no hexadecimal number
    bool operator==(const MalformedIv&) const = default;
};
struct NotInPieces {  // the plan is no stream in pieces
    bool operator==(const NotInPieces&) const = default;
};
// The fetch of the list itself:
struct Fetch {  // the connection, its request or its answer's body
    engine::DownloadFailure failure;
    bool operator==(const Fetch&) const = default;
};
struct Answered {  // a status other than a success
    std::uint16_t status = 0;
    bool operator==(const Answered&) const = default;
};
struct RedirectNowhere {
    bool operator==(const RedirectNowhere&) const = default;
};
struct TooManyRedirects {
    bool operator==(const TooManyRedirects&) const = default;
};
struct TooLong {  // past the longest answer a playlist may be
    bool operator==(const TooLong&) const = default;
};
struct NotWebAddress {
    bool operator==(const NotWebAddress&) const = default;
};
}  // namespace playlist_failure

using MediaPlaylistFailure =
    std::variant<playlist_failure::Refused, playlist_failure::NoPieces, playlist_failure::MalformedIv,
                 playlist_failure::NotInPieces, playlist_failure::Fetch, playlist_failure::Answered,
                 playlist_failure::RedirectNowhere, playlist_failure::TooManyRedirects,
                 playlist_failure::TooLong, playlist_failure::NotWebAddress>;
// "a live stream still being recorded", "the playlist lists no pieces", "the playlist: too many redirects"...
std::string media_playlist_failure_text(const MediaPlaylistFailure& failure);
// The same as a run keeps it.
engine::RunError media_playlist_failure_error(const MediaPlaylistFailure& failure);
// The refusal that sends the stream back to yt-dlp; none for a failure.
std::optional<FetchRefusal> playlist_refusal(const MediaPlaylistFailure& failure);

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
