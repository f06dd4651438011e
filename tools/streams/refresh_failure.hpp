#pragma once
// Why a stream's list renewal gave no new list: yt-dlp's answer to the new look-up, a format without an
// address, or the new playlist's failure; kept as a value from the blocking thread that renewed until the
// run's log line is written, in the interface language of that moment. A stop while it ran is none of these.

#include <string>
#include <string_view>
#include <variant>

#include "tools/streams/media_playlist.hpp"
#include "tools/streams/relookup_failure.hpp"

namespace kzo::tools {

namespace refresh_failure {
struct Lookup {  // yt-dlp's fresh answer for the format is not at hand
    RelookupFailure failure;
};
struct NoAddress {  // yt-dlp's format has no address of its own to fetch
    std::string format_id;
    bool operator==(const NoAddress&) const = default;
};
struct Playlist {
    MediaPlaylistFailure failure;
    bool operator==(const Playlist&) const = default;
};
struct ReadLost {  // the playlist's read threw
    bool operator==(const ReadLost&) const = default;
};
}  // namespace refresh_failure

using RefreshFailure = std::variant<refresh_failure::Lookup, refresh_failure::NoAddress,
                                    refresh_failure::Playlist, refresh_failure::ReadLost>;

// The renewal was stopped before it had its list: no failure.
struct RefreshStopped {
    bool operator==(const RefreshStopped&) const = default;
};
using RefreshMiss = std::variant<RefreshStopped, RefreshFailure>;

// As the run's log line takes it, worded in the interface language as the line is written.
engine::RunError refresh_failure_error(const RefreshFailure& failure);
// "no address for the stream", "a live stream still being recorded", ...: its English.
std::string refresh_failure_text(const RefreshFailure& failure);
// "no address for the stream": the format's fresh information holds no address the program fetches
// itself; the engine's renewal says it too.
engine::RunError no_stream_address_message();

}  // namespace kzo::tools
