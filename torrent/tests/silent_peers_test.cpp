// The rule that tells a silent peer from a slow or idle one, fed figures and times by hand.
#include <gtest/gtest.h>

#include <vector>

#include <libtorrent/peer_info.hpp>

#include "torrent/silent_peers.hpp"

namespace kzo::torrent {
namespace {

using namespace std::chrono_literals;

// One poll of a peer. A case feeds its ticks in order to one SilenceWatch, whose answer depends on
// the earlier ticks.
struct Tick {
    int at_s;  // seconds after the first tick
    bool waiting;
    // A running total, not the bytes since the last tick: 9, 9, 9 means that nothing came after
    // the first 9.
    std::int64_t delivered;
};

struct Case {
    const char* name;
    std::vector<Tick> ticks;
    bool silent_at_last;
};

// The limit is 10 s and inclusive: silent at 10, not yet at 9. A grown total restarts the wait.
// With 9 bytes seen at 4 s, the peer passes at 13 s (9 s of waiting) and is silent at 14 s (10 s).
TEST(SilentPeers, APeerIsSilentOnlyAfterAWholeLimitOfWaitingWithNothingDelivered) {
    const std::vector<Case> cases = {
        {"waiting with nothing for the limit", {{0, true, 0}, {5, true, 0}, {10, true, 0}}, true},
        {"one second short of the limit", {{0, true, 0}, {9, true, 0}}, false},
        {"a byte a second keeps it", {{0, true, 0}, {4, true, 1}, {8, true, 2}, {12, true, 3}}, false},
        {"the wait counts from the last byte",
         {{0, true, 0}, {4, true, 9}, {13, true, 9}, {14, true, 9}},
         true},
        {"choked or without requests, no wait", {{0, false, 0}, {20, false, 0}, {25, true, 0}}, false},
        {"a wait that ended starts again from nothing",
         {{0, true, 0}, {8, false, 0}, {9, true, 0}, {18, true, 0}},
         false},
        {"long waiting after a pause", {{0, true, 0}, {8, false, 0}, {9, true, 0}, {19, true, 0}}, true},
    };
    // Times are computed from one start, so the test covers 25 seconds without sleeping.
    const auto start = SilenceWatch::Clock::now();
    for (const auto& c : cases) {
        // A fresh watch for each case, since it remembers the wait between calls.
        SilenceWatch watch(10s);
        bool silent = false;
        for (const auto& t : c.ticks)
            silent = watch.silent(t.waiting, t.delivered, start + std::chrono::seconds(t.at_s));
        // Each tick overwrites the answer, so just the last one is judged.
        EXPECT_EQ(silent, c.silent_at_last) << c.name;
    }
}

// Waiting is blamed on the peer just when nothing on our side explains it. A read held back by our
// speed limit or our disk doesn't count, while an idle read state does, because an unchoked peer
// with 4 requests out could be sending.
TEST(SilentPeers, OnlyAnUnchokedPeerHoldingOurRequestsWhileWeReadIsWaitedOn) {
    struct PeerCase {
        const char* name;
        bool choked_us;
        int requests;
        lt::bandwidth_state_flags_t read_state;
        bool waited_on;
    };
    const PeerCase cases[] = {
        {"unchoked, requests out, reading", false, 4, lt::peer_info::bw_network, true},
        {"reading nothing yet", false, 4, lt::peer_info::bw_idle, true},
        {"it choked us", true, 4, lt::peer_info::bw_network, false},
        {"no request out", false, 0, lt::peer_info::bw_network, false},
        {"our own speed limit holds the reading", false, 4, lt::peer_info::bw_limit, false},
        {"our disk is behind", false, 4, lt::peer_info::bw_disk, false},
    };
    for (const auto& c : cases) {
        lt::peer_info info;
        // remote_choked is the peer choking us; the plain choked flag would be the other
        // direction.
        info.flags = c.choked_us ? lt::peer_info::remote_choked : lt::peer_flags_t{};
        info.download_queue_length = c.requests;
        info.read_state = c.read_state;
        EXPECT_EQ(waits_on_peer(info), c.waited_on) << c.name;
    }
}

}  // namespace
}  // namespace kzo::torrent
