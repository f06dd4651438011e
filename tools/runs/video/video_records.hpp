#pragma once
// The shared records of one video run besides its progress record: the slot of the yt-dlp process that
// runs (a stop ends what it holds) and the run's control flags, read without a lock.

#include <atomic>
#include <filesystem>
#include <mutex>
#include <optional>
#include <variant>

#include "tools/helpers/helper_child.hpp"
#include "tools/runs/run_progress.hpp"

namespace kzo::tools {

struct HelperSlot {
    std::mutex mutex;
    std::optional<HelperChild> child;
};

struct RunControl {
    std::optional<std::filesystem::path> ffmpeg;
    std::atomic<bool> stop_requested{false};  // end the recording and keep what was recorded
    std::atomic<bool> finishing{false};       // work after yt-dlp is under way
    std::atomic<bool> file_made{false};       // the final file is known and being finished
    HelperWatch lookups;                      // the look-ups a stop ends at once
};

// Empties the slot; the process (and its group) is ended if it still runs, its marks released.
void release_helper_slot(HelperSlot& slot);

inline bool run_stopped(RunState& state) {
    bool stopped = false;
    state.update([&](VideoProgress& p) { stopped = std::holds_alternative<RunStopped>(p.outcome); });
    return stopped;
}

}  // namespace kzo::tools
