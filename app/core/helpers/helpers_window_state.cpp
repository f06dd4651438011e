/*
 * Keeps the window's state in step with work done on other threads. new_helpers_window waits
 * briefly for a first scan; after that collect_helpers_work takes in what has finished, starts the
 * next scan and says how soon to look again. A job's outcome enters the window state only when its
 * slot is emptied here.
 */
#include "app/core/helpers/helpers_window_state.hpp"

#include <utility>

namespace kzo::app {

namespace {

// The outcome of a finished job, the slot then let go; false while it runs.
bool take_outcome(HelperJobSlot& slot, std::optional<HelperFailure>& failure) {
    if (!slot) return false;
    std::optional<JobDone> done = slot->get();
    if (!done) return false;
    failure = *done ? std::nullopt : std::optional<HelperFailure>(std::move(done->error()));
    slot.reset();
    return true;
}

}  // namespace

HelpersWindowState new_helpers_window(std::optional<std::filesystem::path> tools, std::uint64_t generation,
                                      std::chrono::milliseconds wait) {
    HelpersWindowState state;
    state.view.tools_folder = std::move(tools);
    probe_helpers_thread(state.view, generation);
    (void)take_helpers_scan(state.view, wait);
    return state;
}

std::optional<std::chrono::milliseconds> collect_helpers_work(HelpersWindowState& state,
                                                              std::uint64_t generation) {
    using std::chrono::milliseconds;
    std::optional<milliseconds> again;
    // take_helpers_scan also gives false for a probe that ended without a value, having dropped
    // it, so view.probe is tested again before another frame is asked for.
    if (state.view.probe && !take_helpers_scan(state.view) && state.view.probe) again = milliseconds(50);
    bool rescan = false;
    for (KindJob* job : {&state.pick_job, &state.install_job})
        if (take_outcome(job->slot, state.failure)) {
            job->kind.reset();
            rescan = true;
        }
    // The call stands left of ||, so each slot is emptied even when rescan is already true.
    for (HelperJobSlot* slot :
         {&state.runtime_install_job, &state.runtime_pick_job, &state.update_job, &state.auto_job})
        rescan = take_outcome(*slot, state.failure) || rescan;
    if (rescan || generation != state.view.scanned_at_generation) {
        probe_helpers_thread(state.view, generation);
        if (state.view.probe) again = milliseconds(50);
    }
    // The shorter wait wins: with a scan (50 ms) and an update (250 ms) both open, the result is
    // 50 ms.
    if (any_install_running(state.view.tools_folder) || state.update_job)
        again = again ? std::min(*again, milliseconds(250)) : milliseconds(250);
    return again;
}

}  // namespace kzo::app
