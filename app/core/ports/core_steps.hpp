#pragma once
// The core's own steps that its lower floors reach without naming the core: a download started or stopped,
// the scheduler's power step, keep-awake, the ids the list shows and the snapshot of a run the engine does
// not drive. The core hands its own implementation; a test replaces single steps to watch them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/request/running.hpp"

namespace kzo::app {

class CoreSteps {
  public:
    virtual ~CoreSteps() = default;

    virtual void start_download(std::uint64_t id, bool show) = 0;
    virtual void stop_download(std::uint64_t id) = 0;
    // Keep-awake, wake timer and when-done actions after a queue started or in the scheduler's pass.
    virtual void queue_power_step() = 0;
    // Holds the sleep inhibitor for the reason, or gives it back; true when in force.
    virtual bool keep_awake(const std::optional<std::string>& reason) = 0;
    // The ids the list shows now, in display order. The core's own: every download in list order.
    virtual std::vector<std::uint64_t> visible_ids() = 0;
    // The snapshot of a run the engine does not drive (video, gallery, torrent, debrid, remote ZIP entries).
    virtual std::optional<engine::Snapshot> other_run_snapshot(std::uint64_t id) = 0;
};

}  // namespace kzo::app
