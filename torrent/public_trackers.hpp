#pragma once
// The cache of the public tracker list: which address it belongs to, the trackers last taken from it and
// when it was tried and fetched, kept in "public-trackers.json". The download itself is the caller's.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/io_error.hpp"

namespace kzo::torrent {

inline constexpr std::size_t kMaxPublicTrackers = 200;

struct PublicTrackerCache {
    std::string source;  // trimmed
    std::vector<std::string> trackers;
    std::uint64_t tried = 0;    // Unix seconds; 0 = never
    std::uint64_t fetched = 0;  // the last fetch that gave a usable list
    bool operator==(const PublicTrackerCache&) const = default;
};

// Never fails: anything unreadable gives the empty cache.
PublicTrackerCache read_public_trackers(const std::filesystem::path& folder);
platform::IoResult<void> write_public_trackers(const PublicTrackerCache& cache,
                                               const std::filesystem::path& folder);

// Another address, or a day since the last try (an hour after a try that gave nothing), or a clock that went
// back by more than a day.
bool public_list_due(const PublicTrackerCache& cache, std::string_view address, std::uint64_t now);
// A fetch starts: another address resets the cache to it.
void note_public_list_try(PublicTrackerCache& cache, std::string_view address, std::uint64_t now);
// The addresses the body gives replace the list; none when the address changed or the body has none.
std::optional<std::size_t> take_public_list(PublicTrackerCache& cache, std::string_view address,
                                            std::string_view body, std::uint64_t now);
const std::vector<std::string>& public_trackers_for(const PublicTrackerCache& cache,
                                                    std::string_view address);

// Trimmed lines that are allowed trackers (udp included), no comments, repeats or lines over 512 bytes, at
// most 200.
std::vector<std::string> parse_public_tracker_lines(std::string_view body);

}  // namespace kzo::torrent
