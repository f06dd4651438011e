#pragma once
// The helper programs window's work between frames: a fresh window's first scan, and the per-frame
// collection of finished jobs and scans, which starts a scan again after each job and whenever the helpers'
// change count moves. What the rows show is in the view layer (app/core/view/jobs/helpers_window_rows.hpp).

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "app/core/helpers/helper_probes.hpp"
#include "app/core/helpers/jobs.hpp"
#include "app/core/view/jobs/helpers_window_rows.hpp"

namespace kzo::app {

// A fresh window's state: a scan started on its thread, whose answer is awaited for up to `wait`.
HelpersWindowState new_helpers_window(std::optional<std::filesystem::path> tools, std::uint64_t generation,
                                      std::chrono::milliseconds wait = std::chrono::milliseconds(100));

// One frame's collection: scans, finished jobs' failures for the message line, a new scan after each job
// and when `generation` (the helpers' change count) moved. Gives the wait after which the frame should be
// drawn again while something is outstanding.
std::optional<std::chrono::milliseconds> collect_helpers_work(HelpersWindowState& state,
                                                              std::uint64_t generation);

}  // namespace kzo::app
