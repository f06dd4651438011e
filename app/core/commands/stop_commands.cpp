/*
 * Stops runs by signalling them and takes ids out of the places where they wait to run, so that a
 * stopped download is not started from there afterwards. Stopping a queue or everything goes
 * through stop_download for each id. The other half works out the limits of an id, hands the
 * per-download one to its run, and, for a helper run that needs a new start, stops the run and
 * leaves its id in limit_restarts. Store is passed as const, yet these functions change the lists,
 * maps and flags reached through it, so const does not mean read-only here.
 */
#include "app/core/commands/stop_commands.hpp"

#include <algorithm>
#include <unordered_set>

#include "app/core/commands/start_download.hpp"
#include "app/core/view/list/event_log.hpp"
#include "engine/request/running.hpp"

namespace kzo::app {

namespace {

void erase_all(std::vector<std::uint64_t>& ids, std::uint64_t id) {
    std::erase(ids, id);
}

// The result tells stop_download whether the id was waiting at all, which decides if a status may
// need changing.
bool erase_first(std::vector<std::uint64_t>& ids, std::uint64_t id) {
    auto at = std::find(ids.begin(), ids.end(), id);
    if (at == ids.end()) return false;
    ids.erase(at);
    return true;
}

void push_once(std::vector<std::uint64_t>& ids, std::uint64_t id) {
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
}

// The floor of 1 keeps a setting of 0 from giving a rate of 0, which apply_limits_to_run would
// hand an engine download as no limit: 0 gives 1024, 500 gives 512000.
std::uint64_t rate_of_kb(std::uint64_t kb) {
    return std::max<std::uint64_t>(kb, 1) * 1024;
}

// Null both when the task has no helper run and when that run does not implement LimitedRun, so
// callers test the result before use.
LimitedRun* limited(const RunningTask& run) {
    return dynamic_cast<LimitedRun*>(run.other.get());
}

}  // namespace

void stop_download_run(RunningTask& run) {
    if (run.download) run.download->cancel.cancel();
    if (run.other) run.other->stop();
}

void stop_download(const Store& store, std::uint64_t id, bool soft) {
    store.commands.starting.pending_starts.erase(id);
    forget_helper_update_wait(store, id, "stopped while it waited for a helper update");
    if (auto found = store.jobs.tasks.find(id); found != store.jobs.tasks.end()) {
        RunningTask& run = found->second;
        // The task stays in jobs.tasks after this signal, so has_task below is still true for a
        // download that had a run.
        stop_download_run(run);
        // A soft stop is watched until its run has ended; the window shows it as stopping meanwhile.
        if (soft && !run.ended()) store.commands.starting.stopping_ids.insert(id);
    }
    erase_all(store.commands.adapter_waits, id);
    erase_all(store.commands.limit_restarts, id);
    // Only a download that was waiting for the limit, has no run and is still Queued becomes
    // Stopped here. One with a run or another status keeps its status.
    if (erase_first(store.commands.starting.limit_waiting, id)) {
        const model::Item* item = store.list.find_item(id);
        if (item && !store.jobs.has_task(id) && item->status == model::DownloadStatus::Queued)
            store.list.set_status(item->id, model::DownloadStatus::Stopped,
                                  "stopped while it waited for the limit");
    }
}

// queue_running may be shorter than the list of queues; an index past its end counts as not
// running.
bool queue_is_running(const Store& store, std::size_t queue) {
    return queue < store.list.queue_running.size() && store.list.queue_running[queue];
}

void start_queue_downloads(const Store& store, const model::Settings& settings, const CorePorts& ports,
                           const Tell& tell, std::size_t queue) {
    if (queue >= store.list.queues().size()) return;
    // New flags start as false and existing ones stay. Without this the index below could run past
    // the end.
    if (store.list.queue_running.size() < store.list.queues().size())
        store.list.queue_running.resize(store.list.queues().size(), false);
    // The sound belongs to the change from not running to running, so the flag is tested before it
    // is set; starting a running queue again is silent.
    if (!store.list.queue_running[queue]) {
        const auto& [on, file] = settings.sounds[model::kSoundQueueStarted];
        if (on && !file.empty()) ports.desktop->play_sound(file);
    }
    store.list.queue_running[queue] = true;
    // Lifts the mark that stop_all_downloads leaves on single downloads, also when the queue was
    // running already.
    for (std::uint64_t id : store.list.queues()[queue].items) store.commands.starting.stopped_ids.erase(id);
    // The loop pass's power step starts its downloads; an idle window runs that pass at once.
    if (tell.face) tell.face->request_repaint();
}

void stop_queue_downloads(const Store& store, std::size_t queue) {
    if (queue >= store.list.queues().size()) return;
    // The flag goes down first, so the queue no longer counts as running while its members are
    // stopped.
    if (queue < store.list.queue_running.size()) store.list.queue_running[queue] = false;
    // A copy: stopping may change the queue.
    std::vector<std::uint64_t> members = store.list.queues()[queue].items;
    for (std::uint64_t id : members) stop_download(store, id, false);
}

// An id that waits in two places comes out twice; stop_all_downloads drops the repeats.
std::vector<std::uint64_t> about_to_run_ids(const CommandState& commands) {
    std::vector<std::uint64_t> out;
    for (const auto* list :
         {&commands.adapter_waits, &commands.limit_restarts, &commands.starting.limit_waiting})
        out.insert(out.end(), list->begin(), list->end());
    for (const auto& [id, show] : commands.starting.pending_starts) out.push_back(id);
    return out;
}

void stop_all_downloads(const Store& store) {
    // Read before anything is stopped, because stop_download takes ids out of these very lists.
    std::vector<std::uint64_t> waiting = about_to_run_ids(store.commands);
    std::vector<std::size_t> running_queues;
    std::unordered_set<std::uint64_t> in_running_queue;
    for (std::size_t q = 0; q < store.list.queues().size(); ++q) {
        if (!queue_is_running(store, q)) continue;
        running_queues.push_back(q);
        // Members of a running queue are stopped through their queue, which also clears its flag.
        // They are kept out of `ids` and so do not enter stopped_ids.
        in_running_queue.insert(store.list.queues()[q].items.begin(), store.list.queues()[q].items.end());
    }
    std::vector<std::uint64_t> ids;
    std::unordered_set<std::uint64_t> seen;
    auto take = [&](std::uint64_t id) {
        // insert().second is true only the first time, so an id with a run that also waits in
        // limit_restarts is taken once, at its first place.
        if (!in_running_queue.contains(id) && seen.insert(id).second) ids.push_back(id);
    };
    for (const model::Item& item : store.list.items())
        if (store.jobs.has_task(item.id)) take(item.id);
    // Runs of downloads no longer in the list still go.
    for (const auto& [id, task] : store.jobs.tasks) take(id);
    for (std::uint64_t id : waiting) take(id);

    for (std::size_t q : running_queues) stop_queue_downloads(store, q);
    for (std::uint64_t id : ids) {
        stop_download(store, id, false);
        store.commands.starting.stopped_ids.insert(id);
    }
}

SpeedLimits effective_limits(const Store& store, const model::Settings& settings, std::uint64_t id) {
    std::optional<std::uint64_t> rate;
    // An override entry settles the rate: the item's own limit is then not looked at. With
    // neither, or with an id not in the list, the rate stays empty and the settings decide.
    if (auto over = store.commands.starting.limit_overrides.find(id);
        over != store.commands.starting.limit_overrides.end()) {
        rate = over->second;
    } else {
        for (const model::Item& item : store.list.items())
            if (item.id == id) rate = item.own_limit;
    }
    SpeedLimits out;
    // A rate of its own switches the limit on even when the general setting is off: own_limit
    // 50000 with speed_limit_on false gives on at 50000.
    out.per_download_on = rate.has_value() || settings.speed_limit_on;
    out.per_download_rate = rate ? *rate : rate_of_kb(settings.speed_limit_kb);
    out.overall_on = settings.global_limit_on;
    if (out.overall_on) out.overall_rate = rate_of_kb(settings.global_limit_kb);
    return out;
}

bool limits_changed(const Store& store, const model::Settings& settings, std::uint64_t id) {
    auto recorded = store.commands.starting.run_limits.find(id);
    if (recorded == store.commands.starting.run_limits.end()) return true;
    const SpeedLimits& was = recorded->second.limits;
    SpeedLimits now = effective_limits(store, settings, id);
    // Rates count only when the limit is on both times. On at 1024 to on at 2048 is a change, and
    // so is on to off; off to off is none, whatever the rates say.
    auto part_changed = [](bool was_on, std::uint64_t was_rate, bool now_on, std::uint64_t now_rate) {
        return was_on ? !(now_on && now_rate == was_rate) : now_on;
    };
    return part_changed(was.per_download_on, was.per_download_rate, now.per_download_on,
                        now.per_download_rate) ||
           part_changed(was.overall_on, was.overall_rate, now.overall_on, now.overall_rate);
}

void apply_limits_to_run(RunningTask& run, bool on, std::uint64_t rate) {
    if (run.download) {
        std::optional<std::uint64_t> limit;
        // For an engine download a rate of 0 means no limit, while a helper gets `on` and `rate`
        // unaltered.
        if (on && rate > 0) limit = rate;
        engine::set_download_speed_limit(*run.download, limit);
    }
    if (LimitedRun* helper = limited(run)) helper->set_speed_limit(on, rate);
}

std::optional<std::uint64_t> run_speed_limit(const Store& store, std::uint64_t id) {
    auto found = store.jobs.tasks.find(id);
    if (found == store.jobs.tasks.end()) return std::nullopt;
    const RunningTask& run = found->second;
    if (run.download) return engine::download_speed_limit(*run.download);
    const StartState& st = store.commands.starting;
    if (auto over = st.limit_overrides.find(id); over != st.limit_overrides.end()) return over->second;
    if (auto rec = st.run_limits.find(id); rec != st.run_limits.end() && rec->second.handed.on)
        return rec->second.handed.bytes_per_sec;
    return std::nullopt;
}

void apply_speed_limiter(const Store& store, const model::Settings& settings) {
    for (auto& [id, run] : store.jobs.tasks) {
        SpeedLimits limits = effective_limits(store, settings, id);
        apply_limits_to_run(run, limits.per_download_on, limits.per_download_rate);
    }
    // Must follow the loop. The overall limit is not handed out above, but limits_changed compares
    // it too, so a change to it alone can restart a helper run.
    restart_runs_for_new_limits(store, settings);
}

void restart_runs_for_new_limits(const Store& store, const model::Settings& settings) {
    // Ids are collected first because the second loop edits the list that this one walks.
    std::vector<std::uint64_t> due;
    for (const model::Item& item : store.list.items()) {
        auto run = store.jobs.tasks.find(item.id);
        if (run == store.jobs.tasks.end()) continue;
        LimitedRun* helper = limited(run->second);
        if (helper && helper->restarts_for_limits() && limits_changed(store, settings, item.id))
            due.push_back(item.id);
    }
    for (std::uint64_t id : due) {
        // Already stopped for a new start: once is enough, and the log says it once.
        if (std::find(store.commands.limit_restarts.begin(), store.commands.limit_restarts.end(), id) !=
            store.commands.limit_restarts.end())
            continue;
        auto run = store.jobs.tasks.find(id);
        const model::Item* item = store.list.find_item(id);
        if (run != store.jobs.tasks.end() && item) {
            LimitedRun* helper = limited(run->second);
            // Skipping leaves the run going and its id out of limit_restarts, so a later call can
            // find it due again.
            if (helper && !helper->may_stop_for_restart()) continue;
            stop_download_run(run->second);
            store.list.edit(item->id, [&](model::Item& logged) {
                add_log_entry(logged, speed_limit_restart_line(), *store.clock);
            });
        }
        // Reached also when the run or the item is no longer found; the id is queued then without
        // a stop or a log line.
        push_once(store.commands.limit_restarts, id);
    }
}

}  // namespace kzo::app
