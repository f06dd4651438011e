/*
 * Hands live_row_of a download and a hand-built engine snapshot and checks the speed and the
 * seconds left it works out. One case with a full estimate comes first; the others each change the
 * item or the snapshot and show whether the estimate changes, vanishes or stays.
 */
#include <gtest/gtest.h>

#include "app/core/view/list/live_row.hpp"
#include "engine/request/send_request.hpp"

namespace kzo::app {
namespace {

// Leaves the snapshot's size unset, so a size can come only from the item unless the caller sets
// one.
engine::Snapshot receiving(std::uint64_t done, std::uint64_t speed) {
    engine::Snapshot s;
    s.state = engine::RunState::Downloading;
    s.bytes_done = done;
    s.speed = speed;
    engine::ConnectionRow row;
    row.state = net::ConnectionState::Receiving;
    s.rows = {row};
    return s;
}

TEST(LiveRow, TimeLeftOnlyWhileReceivingWithAKnownSizeAndASpeed) {
    model::Item item;
    item.status = model::DownloadStatus::Downloading;
    item.size = 10'000;
    // 10,000 - 4,000 = 6,000 bytes left, at 2,000 a second: 3 seconds.
    LiveRow row = live_row_of(item, {}, receiving(4'000, 2'000));
    EXPECT_EQ(row.speed, 2000.0);
    EXPECT_EQ(row.seconds_left, 3.0);

    EXPECT_EQ(live_row_of(item, {}, receiving(4'000, 1)).seconds_left, std::nullopt);  // 1 byte/s is no speed
    EXPECT_EQ(live_row_of(item, {}, receiving(12'000, 100)).seconds_left, 0.0);        // more than the size

    engine::Snapshot idle = receiving(4'000, 2'000);
    idle.rows[0].state = net::ConnectionState::Idle;
    EXPECT_EQ(live_row_of(item, {}, idle).seconds_left, std::nullopt);
    engine::Snapshot verifying = receiving(4'000, 2'000);
    verifying.state = engine::RunState::Verifying;
    EXPECT_EQ(live_row_of(item, {}, verifying).seconds_left, std::nullopt);
    // A torrent's transfer has no connection rows of this kind: its estimate stays.
    model::Item torrent = item;
    torrent.torrent = model::TorrentSpec{};
    EXPECT_EQ(live_row_of(torrent, {}, idle).seconds_left, 3.0);

    // The snapshot still shows data arriving; the item's own status is enough to drop the
    // estimate.
    model::Item stopped = item;
    stopped.status = model::DownloadStatus::Stopped;
    EXPECT_EQ(live_row_of(stopped, {}, receiving(4'000, 2'000)).seconds_left, std::nullopt);
    model::Item unknown = item;
    unknown.size.reset();
    EXPECT_EQ(live_row_of(unknown, {}, receiving(4'000, 2'000)).seconds_left, std::nullopt);
    // With no size in the item, the snapshot's counts: (6,000 - 4,000) / 2,000 = 1 second.
    engine::Snapshot sized = receiving(4'000, 2'000);
    sized.size = 6'000;  // the run found the size out
    EXPECT_EQ(live_row_of(unknown, {}, sized).seconds_left, 1.0);
}

}  // namespace
}  // namespace kzo::app
