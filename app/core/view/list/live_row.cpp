/*
 * Fills a row's live figures from an engine snapshot, with the torrent ones taken from the item's
 * live side.
 */
#include "app/core/view/list/live_row.hpp"
#include "engine/request/send_request.hpp"

#include <algorithm>
#include <cstdint>

namespace kzo::app {
namespace {

bool transfer_finishing(const engine::Snapshot& snapshot) {
    if (snapshot.state != engine::RunState::Starting && snapshot.state != engine::RunState::Downloading)
        return true;
    // With no connection rows none_of is true, so such a run counts as finishing and shows no time
    // left.
    return std::none_of(snapshot.rows.begin(), snapshot.rows.end(), [](const engine::ConnectionRow& row) {
        return row.state == net::ConnectionState::Connecting || row.state == net::ConnectionState::Receiving;
    });
}

}  // namespace

LiveRow live_row_of(const model::Item& item, const ItemRuntime& run, const engine::Snapshot& snapshot) {
    LiveRow row;
    row.speed = static_cast<double>(snapshot.speed);
    if (item.torrent) {
        row.peers = static_cast<std::uint32_t>(std::min<std::uint64_t>(run.live_peers, UINT32_MAX));
        row.upload_speed = run.live_upload_speed;
    }
    std::optional<std::uint64_t> size = item.size ? item.size : snapshot.size;
    if (item.status == model::DownloadStatus::Downloading && size && snapshot.speed > 1 &&
        (item.torrent || !transfer_finishing(snapshot))) {
        // bytes_done may pass the size, and the unsigned difference would then wrap. For 1000
        // bytes with 400 done at 200 per second, 600 are left: 3 seconds.
        std::uint64_t left = *size > snapshot.bytes_done ? *size - snapshot.bytes_done : 0;
        row.seconds_left = static_cast<double>(left) / static_cast<double>(snapshot.speed);
    }
    return row;
}

}  // namespace kzo::app
