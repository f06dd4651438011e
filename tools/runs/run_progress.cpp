/*
 * Writes to the progress record under its lock and gives readers whole copies, so a reader works
 * on its copy without holding up the run.
 */
#include "tools/runs/run_progress.hpp"

namespace kzo::tools {

void VideoProgress::add_log(std::string text) {
    log.push_back(RunLogLine{std::chrono::system_clock::now(), std::move(text)});
}

VideoProgress progress_snapshot(const VideoProgress& state, bool transferring, bool finishing) {
    VideoProgress copy = state;
    // Only a stop is masked; done and failed show at once.
    if (std::holds_alternative<RunStopped>(copy.outcome) && (transferring || finishing)) {
        copy.outcome = RunRunning{};
        copy.speed = 0;
    }
    return copy;
}

void RunState::add_log(std::string text) {
    std::lock_guard lock(mutex_);
    progress_.add_log(std::move(text));
}

VideoProgress RunState::copy() const {
    std::lock_guard lock(mutex_);
    return progress_;
}

}  // namespace kzo::tools
