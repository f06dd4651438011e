/*
 * Keeps one map from download id to run-time entry and answers look-ups and sweeps over it;
 * neither a look-up nor a sweep here adds an entry.
 */
#include "app/core/view/list/item_runtime.hpp"

namespace kzo::app {

const ItemRuntime& LiveSide::of(std::uint64_t id) const {
    // Shared by every miss, so the reference returned needs no entry behind it.
    static const ItemRuntime kNone;
    const auto found = by_id_.find(id);
    return found == by_id_.end() ? kNone : found->second;
}

ItemRuntime* LiveSide::find(std::uint64_t id) {
    const auto found = by_id_.find(id);
    return found == by_id_.end() ? nullptr : &found->second;
}

void LiveSide::clear_torrent_figures() {
    for (auto& [id, run] : by_id_) {
        run.live_peers = 0;
        run.live_upload_speed = 0;
    }
}

std::unordered_set<std::uint64_t> LiveSide::private_ids() const {
    std::unordered_set<std::uint64_t> ids;
    for (const auto& [id, run] : by_id_)
        if (run.private_mark) ids.insert(id);
    return ids;
}

}  // namespace kzo::app
