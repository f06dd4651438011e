#pragma once
// What a magnet link's look-up has met so far, kept current by the engine wrapper while it waits for the
// torrent's file list and read by a window without a lock. The wrapper writes the node count itself, so a
// reader never has to call into the engine (which would block it on the engine's thread).

#include <atomic>
#include <cstdint>
#include <memory>

namespace kzo::torrent {

// Distinct peers met by where they were learnt, peers in the torrent's list, and peers connected now.
struct PeerCounters {
    std::atomic<std::uint64_t> from_dht{0};
    std::atomic<std::uint64_t> from_trackers{0};
    std::atomic<std::uint64_t> from_local_network{0};
    std::atomic<std::uint64_t> found{0};
    std::atomic<std::uint64_t> connected{0};
};

struct LookupProgress {
    std::shared_ptr<PeerCounters> counters = std::make_shared<PeerCounters>();
    std::atomic<std::uint64_t> trackers{0};   // of the magnet link, as handed to the engine
    std::atomic<std::uint64_t> dht_nodes{0};  // in the DHT's routing tables, IPv4 and IPv6 summed
    std::atomic<bool> dht_on{false};
    // Set by whoever waits for the answer and no longer does: the look-up ends at its next poll.
    std::atomic<bool> stop{false};
};

}  // namespace kzo::torrent
