#pragma once
// Starting and stopping queues, stopping downloads of every kind, and the speed limits of running
// downloads: handed to the runs that take them while they run, or a new start for the helper runs that
// cannot.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "app/core/commands/command_context.hpp"

namespace kzo::app {

// A helper-program run (video, gallery) whose speed limit the run may or may not take while it runs. Its
// component makes its OtherRun implement this too.
class LimitedRun {
  public:
    virtual ~LimitedRun() = default;
    // Its limits can only change with a new start, and it has got that far.
    virtual bool restarts_for_limits() const = 0;
    // It may be stopped for that new start now (a video run only in its downloading state).
    virtual bool may_stop_for_restart() const { return true; }
    virtual void set_speed_limit(bool on, std::uint64_t rate) = 0;
};

// Stops whatever the run is; never waits for it to end.
void stop_download_run(RunningTask& run);

// `soft` is the progress window's stop: the run is marked as still stopping.
void stop_download(const Store& store, std::uint64_t id, bool soft = false);
void stop_all_downloads(const Store& store);
// `queue` must name an existing queue; another index does nothing. Its downloads start in the scheduler's
// power step of the loop pass, which comes next (or is the one this runs in).
// The queue-started sound is the desktop port's; the repaint is the face's.
void start_queue_downloads(const Store& store, const model::Settings& settings, const CorePorts& ports,
                           const Tell& tell, std::size_t queue);
void stop_queue_downloads(const Store& store, std::size_t queue);
bool queue_is_running(const Store& store, std::size_t queue);

// The ids waiting to run: the adapter wait, the speed-limit restarts, the download limits, place lookups.
std::vector<std::uint64_t> about_to_run_ids(const CommandState& commands);

// The limits the download should run with now.
SpeedLimits effective_limits(const Store& store, const model::Settings& settings, std::uint64_t id);
// Whether they differ from those its run started with; nothing recorded counts as changed.
bool limits_changed(const Store& store, const model::Settings& settings, std::uint64_t id);

// Gives a running download its per-download limit (`rate` in bytes per second; no limit when `on` is false).
void apply_limits_to_run(RunningTask& run, bool on, std::uint64_t rate);
// The limit the download's run applies now, bytes per second: an engine download's limiter, else what a
// helper run was handed (the user's override first); none without a run or a limit.
std::optional<std::uint64_t> run_speed_limit(const Store& store, std::uint64_t id);
// Every running download gets its per-download limit, then the helper runs that need it start again.
void apply_speed_limiter(const Store& store, const model::Settings& settings);
// Stops the helper runs whose limits changed and queues each once on `limit_restarts`.
void restart_runs_for_new_limits(const Store& store, const model::Settings& settings);

}  // namespace kzo::app
