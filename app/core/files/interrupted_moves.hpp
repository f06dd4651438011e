#pragma once
// Moves that the previous run left unfinished: one short thread per download whose `move_from` is set,
// which finishes or undoes the move and reports where the download now is. Nothing at the old place is
// deleted before its copy at the new place is confirmed.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/core/files/resume_reads.hpp"
#include "app/core/jobs/disk_workers.hpp"
#include "app/core/jobs/worker_start.hpp"
#include "model/item.hpp"
#include "platform/runtime/channel.hpp"

namespace kzo::app {

// One thread per item with `move_from`, in list order (settle_cut_short_move on each).
std::vector<InterruptedMove> start_interrupted_moves(const std::vector<model::Item>& items, Repaint repaint,
                                                     const WorkerStart& start);

}  // namespace kzo::app
