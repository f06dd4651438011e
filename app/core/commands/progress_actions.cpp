/*
 * Turns the requests collected from progress windows into changes to runs, the list and window
 * records, and works out the figures those windows display. Each action passes through apply_one,
 * which hands limits, renames and stopping to small helpers. A live run and its list item are
 * separate: live_run finds the first in the job table, and limits may have to reach both. Window
 * records live in the shared command state, so a name still waiting in one is stored before the
 * record is dropped.
 */
#include "app/core/commands/progress_actions.hpp"

#include <algorithm>
#include <limits>

#include "app/core/commands/start_download.hpp"
#include "app/core/commands/stop_commands.hpp"
#include "app/core/ports/core_ports.hpp"
#include "engine/task/download.hpp"

namespace kzo::app {

namespace {

using Kind = ProgressActionKind;

// The test divides instead of multiplying, so it cannot overflow itself, and a == 0 is checked
// first to avoid dividing by zero. A product that would not fit becomes the largest 64-bit value.
std::uint64_t saturating_times(std::uint64_t a, std::uint64_t b) {
    if (a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a)
        return std::numeric_limits<std::uint64_t>::max();
    return a * b;
}

// A setting of 0 counts as 1 KB, giving 1024 bytes per second; 500 gives 512000.
std::uint64_t kb_rate(std::uint64_t kb) {
    return saturating_times(std::max<std::uint64_t>(kb, 1), 1024);
}

// An ended task can still sit in the table, so finding the id is not enough. Null covers both no
// task and an ended one.
RunningTask* live_run(JobState& jobs, std::uint64_t id) {
    auto at = jobs.tasks.find(id);
    if (at == jobs.tasks.end() || at->second.ended()) return nullptr;
    return &at->second;
}

void store_rename(ListState& list, std::uint64_t id, const std::optional<std::string>& name) {
    list.edit(id, [&](model::Item& item) { item.rename_on_complete = name; });
}

// The first window of the id gives up its waiting name, which is stored.
void commit_waiting_rename(const Store& store, std::uint64_t id, bool hide) {
    auto& windows = store.commands.starting.progress_windows;
    // Only the first matching window is looked at. The exchange below empties its waiting name, so
    // hiding the window and closing it later does not store the same name twice.
    auto w = std::ranges::find(windows, id, &ProgressWindowState::id);
    if (w == windows.end()) return;
    if (hide) w->hidden = true;
    if (auto name = std::exchange(w->rename_request, std::nullopt)) store_rename(store.list, id, *name);
}

void set_own_limit(const Store& store, const model::Settings& settings, std::uint64_t id,
                   const LimitRequest& limit) {
    const model::Item* item = store.list.find_item(id);
    if (item == nullptr) return;
    // Switched on with a rate of 0 counts as off, so 0 is not passed on as an active limit.
    const bool on = limit.on && limit.bytes_per_sec > 0;
    if (RunningTask* run = live_run(store.jobs, id)) {
        apply_limits_to_run(*run, on, limit.bytes_per_sec);
        // A helper run that takes limits only with a new start keeps this one across it.
        if (on)
            store.commands.starting.limit_overrides[id] = limit.bytes_per_sec;
        else
            store.commands.starting.limit_overrides.erase(id);
    }
    // The stored limit is replaced on every request, even one that is not to be remembered. With
    // 512000 on and remember off, a live run gets 512000 while the item's own limit becomes none.
    store.list.edit(id, [&](model::Item& changed) {
        changed.own_limit = on && limit.remember ? std::optional(limit.bytes_per_sec) : std::nullopt;
    });
    // Comes last, so that the override and the stored limit are already in place when runs are
    // restarted.
    if (live_run(store.jobs, id) != nullptr) restart_runs_for_new_limits(store, settings);
}

// Ids without a torrent are ignored. A rate is clamped before it is stored, so 1000 becomes 16384;
// switching off removes the stored limit.
void set_upload_limit(ListState& list, TorrentPort& torrents, std::uint64_t id, const UploadRequest& upload) {
    const model::Item* item = list.find_item(id);
    if (item == nullptr || !item->torrent) return;
    list.edit(id, [&](model::Item& changed) {
        if (upload.on)
            changed.torrent->upload_limit =
                std::clamp(upload.bytes_per_sec, kMinUploadLimit, kMaxUploadLimit);
        else
            changed.torrent->upload_limit.reset();
    });
    // A running torrent takes it at once, not at its next start.
    torrents.apply_torrent_upload_limit(id);
}

// "Stop and keep" of an engine download of unknown size that has data: it completes with what it has.
bool finish_now(JobState& jobs, std::uint64_t id) {
    RunningTask* run = live_run(jobs, id);
    if (run == nullptr || !run->download) return false;
    const engine::Snapshot s = engine::download_snapshot(*run->download);
    // A known size or no bytes yet refuses the early finish, and the caller then falls back to an
    // ordinary stop.
    if (s.size || s.bytes_done == 0) return false;
    engine::finish_download_now(*run->download);
    return true;
}

void apply_one(const Starter& start, std::uint64_t id, const ProgressAction& a,
               const FileChoiceFn& choose_files) {
    const Store& store = start.store;
    StartState& st = store.commands.starting;
    switch (a.kind) {
        case Kind::None:
            return;
        case Kind::Pause:
            // Checked first so that stopped_ids does not gain an id that has no download in the
            // list.
            if (store.list.find_item(id) == nullptr) return;
            stop_download(store, id, false);
            st.stopped_ids.insert(id);
            return;
        case Kind::StopAndKeep:
            if (store.list.find_item(id) == nullptr) return;
            // finish_now is tried first; stop_download runs only when it declined, for instance
            // because the run is not an engine download.
            if (!finish_now(store.jobs, id)) stop_download(store, id, true);
            st.stopped_ids.insert(id);
            return;
        case Kind::Resume:
            start_download(start, id, true);
            return;
        case Kind::Cancel:
            stop_download(store, id, false);
            drop_progress_windows(store.commands, id);
            return;
        case Kind::SetLimit:
            set_own_limit(store, start.settings.now(), id, a.limit);
            return;
        case Kind::SetUploadLimit:
            set_upload_limit(store.list, *start.ports.torrents, id, a.upload);
            return;
        case Kind::FileChoice:
            if (choose_files && store.list.find_item(id) != nullptr) choose_files(id, a.files);
            return;
        case Kind::SetRenameOnComplete:
            store_rename(store.list, id, a.rename);
            return;
        case Kind::Closed:
            // The waiting name lives in the window record, so it must be stored before the next
            // call erases that record.
            commit_waiting_rename(store, id, false);
            drop_progress_windows(store.commands, id);
            return;
        case Kind::Hidden:
            commit_waiting_rename(store, id, true);
            return;
    }
}

}  // namespace

void apply_progress_actions(const Starter& st,
                            std::span<const std::pair<std::uint64_t, ProgressAction>> actions,
                            const FileChoiceFn& choose_files) {
    for (const auto& [id, action] : actions) apply_one(st, id, action, choose_files);
}

std::optional<ShownLimit> shown_limit_of(const Store& store, const model::Settings& settings,
                                         std::uint64_t id) {
    // Without a live run nothing is being held back, whatever limits are stored.
    if (live_run(store.jobs, id) == nullptr) return std::nullopt;
    std::uint64_t running = 0;
    for (const model::Item& item : store.list.items())
        if (live_run(store.jobs, item.id) != nullptr) ++running;
    const std::optional<std::uint64_t> own = run_speed_limit(store, id);
    const bool global_on = settings.global_limit_on;
    const std::uint64_t global = kb_rate(settings.global_limit_kb);
    if (!own) return global_on ? std::optional(ShownLimit{true, global}) : std::nullopt;
    // The own limit is multiplied by the number of listed running downloads before the comparison.
    // With an own limit of 102400 and a global one of 204800, three runs give 307200, so the
    // global limit is shown; a single run gives 102400, so the own one is. Equal values also show
    // the own limit.
    if (global_on && global < saturating_times(*own, std::max<std::uint64_t>(running, 1)))
        return ShownLimit{true, global};
    return ShownLimit{false, *own};
}

ProgressFacts progress_facts(const Store& store, const model::Settings& settings, std::uint64_t id) {
    ProgressFacts f;
    // This mark and the running count are filled in even without a live run; the remaining facts
    // then keep their defaults.
    f.start_minimized = store.commands.starting.minimized_progress.contains(id);
    for (const auto& [task_id, task] : store.jobs.tasks)
        if (!task.ended()) ++f.running;
    const RunningTask* run = live_run(store.jobs, id);
    if (run == nullptr) return f;
    f.live_run = true;
    f.snapshot = run->snapshot();
    if (run->other) f.video = run->other->video_stop_state();
    f.shown_limit = shown_limit_of(store, settings, id);
    f.run_limit = run_speed_limit(store, id);
    return f;
}

void drop_progress_windows(CommandState& commands, std::uint64_t id) {
    // The minimized mark goes along with the windows, so progress_facts no longer reports it for
    // this id.
    std::erase_if(commands.starting.progress_windows,
                  [id](const ProgressWindowState& w) { return w.id == id; });
    commands.starting.minimized_progress.erase(id);
}

}  // namespace kzo::app
