#pragma once

// Compressed bodies the torrent side fetches (feeds, blocklists) unpacked under a size limit.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kzo::app {

// A gzip or zlib stream unpacked, at most one byte past `limit` so that a caller sees it went over; none
// when the stream is broken or ends before its end (a cut download is not a smaller list).
std::optional<std::string> inflated(std::string_view data, std::size_t limit);

}  // namespace kzo::app
