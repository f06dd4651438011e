#pragma once
// The window thread's answer check, at the end of each phase of a frame (logic, then UI): how long the phase
// took (slow ones logged, statistics in the test mode), and, after the freeze watchdog reported the window
// frozen, that it answers again.

#include <cstdint>
#include <string>

#include "app/window/base/window_namespace.hpp"

namespace kzo::window {

// Marks the start of a phase: `ui` for the drawing phase, else the logic phase. The steps inside it are
// published with `platform::enter_frame_step`, which keeps this start.
void begin_window_phase(bool ui);
void window_answer_check();

// The statistics line of a closed 10-second window (the test mode's "frame stats: ...").
struct FrameStats {
    std::uint64_t count = 0, sum_ms = 0, max_ms = 0, over_50 = 0, over_500 = 0;
};
std::string frame_stats_line(const FrameStats& stats, std::uint64_t window_ms, std::uint64_t file_calls);

}  // namespace kzo::window
