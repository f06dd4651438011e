#pragma once
// What the list reads of a download's running work, taken from its run and the run's latest snapshot.

#include <cstdint>
#include <functional>
#include <optional>

#include "app/core/view/list/item_runtime.hpp"
#include "engine/request/running.hpp"
#include "model/item.hpp"

namespace kzo::app {

// What the list reads of a download's running work; the caller fills it from the run and its snapshot.
struct LiveRow {
    double speed = 0;                                 // bytes per second now
    std::optional<double> seconds_left;               // when the scheduler's estimate gives one
    std::optional<std::uint64_t> done_at_completion;  // done bytes copied when the completion mark was set
    std::uint32_t peers = 0;                          // torrents: connected peers
    double upload_speed = 0;                          // torrents: bytes per second
    std::optional<std::uint64_t> uploaded;            // torrents: live count, else the stored one counts
    // The download's own limit, bytes per second: what its run's limiter applies now (the list's
    // figure once the run has finished its work); none without one.
    std::optional<std::uint64_t> own_limit;
};
// A torrent's connected peers and sending speed: its run's row, else what the session last showed on the
// list's live side (a finished torrent that shares has no run).
inline std::uint64_t torrent_peers(const ItemRuntime& run, const LiveRow* live) {
    return live ? live->peers : run.live_peers;
}
inline double torrent_upload_speed(const ItemRuntime& run, const LiveRow* live) {
    return live ? live->upload_speed : run.live_upload_speed;
}

// The live state of a download with a running transfer, null for one at rest.
using LiveLookup = std::function<const LiveRow*(const model::Item&)>;

// Speed and time left from an engine run's snapshot. Time left is given only for a download in status
// Downloading with a known size and a speed above 1 byte per second, and, unless it is a torrent, not
// while the transfer is finishing (past receiving, or no connection still connecting or receiving). A
// torrent's peers and sending speed come from its live side.
LiveRow live_row_of(const model::Item& item, const ItemRuntime& run, const engine::Snapshot& snapshot);

}  // namespace kzo::app
