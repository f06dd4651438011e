#pragma once
// The public tracker list on torrent downloads: the list that belongs to the configured address with a
// fingerprint naming its version, the line a download's log gets, and which downloads still lack it. A
// private torrent is never given it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/torrents/lists/public_list_fetch.hpp"
#include "model/item.hpp"

namespace kzo::app {

struct PublicListVersion {
    std::uint64_t fingerprint = 0;  // never 0
    std::vector<std::string> trackers;
};

// 64-bit FNV-1a over the source, a line feed, then each tracker and a line feed; 0 becomes 1.
std::uint64_t public_list_fingerprint(std::string_view source, const std::vector<std::string>& trackers);

// The cached list when it belongs to `address` and holds trackers. Never reads the disk: before the first
// read (on a worker) there is none.
std::optional<PublicListVersion> current_public_trackers(SharedPublicList& list, std::string_view address);

// What applying the list did to one torrent: trackers added (may be 0), or none for a private torrent.
using PublicListOutcome = std::optional<std::size_t>;
// The log line of an outcome; none when nothing was added.
std::optional<std::string> public_list_message(PublicListOutcome outcome);

// The .torrent bytes with the list merged in (the bytes as they were for a private torrent) and the outcome.
std::pair<std::string, PublicListOutcome> apply_public_list(std::string bytes,
                                                            const std::vector<std::string>& trackers);

// A torrent download that has not received this version yet and that no other torrent work holds.
bool needs_public_list(std::uint64_t fingerprint, const model::Item& item, bool in_use);

}  // namespace kzo::app
