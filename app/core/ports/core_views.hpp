#pragma once
// What a lower floor reads of the core that it does not keep itself: the ids the list shows, in the order
// it shows them, and the snapshot of a run the engine does not drive. The core hands its own; a test
// replaces single views to set what they answer.

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/request/running.hpp"

namespace kzo::app {

class CoreViews {
  public:
    virtual ~CoreViews() = default;

    // The ids the list shows now, in display order. The core's own: every download in list order.
    virtual std::vector<std::uint64_t> visible_ids() = 0;
    // The snapshot of a run the engine does not drive (video, gallery, torrent, debrid, remote ZIP entries).
    virtual std::optional<engine::Snapshot> other_run_snapshot(std::uint64_t id) = 0;
};

}  // namespace kzo::app
