#pragma once
// What the scheduler's windows read of its steps: the countdown before the computer turns off, and the
// queues' names before the Scheduler's Apply replaced them, with the tree's choice that follows them.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "app/core/view/list/visible_rows.hpp"
#include "model/queue.hpp"

namespace kzo::app {

using PowerInstant = std::chrono::steady_clock::time_point;

struct TurnOffCountdown {
    std::optional<PowerInstant> deadline;
    bool force_close = false;
    model::TurnOff kind = model::TurnOff::ShutDown;
};

// The queue names before the last Apply of the requests, none when there was no Apply (the main window's
// tree follows its queue by name with them).
using QueuesBefore = std::optional<std::vector<std::string>>;

// The tree's choice once the queues named `before` became `after`: a chosen queue follows its name, a gone
// one gives every download.
TreeChoice tree_after_queues_replaced(const TreeChoice& tree, const std::vector<std::string>& before,
                                      const std::vector<model::Queue>& after);

}  // namespace kzo::app
