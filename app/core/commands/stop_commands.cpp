#include "app/core/commands/stop_commands.hpp"

#include <algorithm>

#include "app/core/list/event_log.hpp"
#include "engine/request/running.hpp"

namespace kzo::app {

namespace {

void erase_all(std::vector<std::uint64_t>& ids, std::uint64_t id) {
    std::erase(ids, id);
}

bool erase_first(std::vector<std::uint64_t>& ids, std::uint64_t id) {
    auto at = std::find(ids.begin(), ids.end(), id);
    if (at == ids.end()) return false;
    ids.erase(at);
    return true;
}

void push_once(std::vector<std::uint64_t>& ids, std::uint64_t id) {
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
}

std::uint64_t rate_of_kb(std::uint64_t kb) {
    return std::max<std::uint64_t>(kb, 1) * 1024;
}

LimitedRun* limited(const RunningTask& run) {
    return dynamic_cast<LimitedRun*>(run.other.get());
}

}  // namespace

void stop_download_run(RunningTask& run) {
    if (run.download) run.download->cancel.cancel();
    if (run.other) run.other->stop();
}

void stop_download(AppCore& core, std::uint64_t id, bool soft) {
    core.starting.pending_starts.erase(id);
    if (auto found = core.tasks.find(id); found != core.tasks.end()) {
        RunningTask& run = found->second;
        stop_download_run(run);
        // A soft stop is watched until its run has ended; the window shows it as stopping meanwhile.
        if (soft && !run.ended()) core.starting.stopping_ids.insert(id);
    }
    erase_all(core.adapter_waits, id);
    erase_all(core.limit_restarts, id);
    if (erase_first(core.starting.limit_waiting, id)) {
        model::Item* item = core.find_item(id);
        if (item && !core.has_task(id) && item->status == model::DownloadStatus::Queued)
            item->status = model::DownloadStatus::Stopped;
        core.mark_list_changed();
    }
}

bool queue_is_running(const AppCore& core, std::size_t queue) {
    return queue < core.queue_running.size() && core.queue_running[queue];
}

void start_queue_downloads(AppCore& core, std::size_t queue) {
    if (queue >= core.queues.size()) return;
    if (core.queue_running.size() < core.queues.size()) core.queue_running.resize(core.queues.size(), false);
    if (!core.queue_running[queue]) {
        const auto& [on, file] = core.settings->sounds[model::kSoundQueueStarted];
        if (on && !file.empty()) core.services->play_sound(file);
    }
    core.queue_running[queue] = true;
    for (std::uint64_t id : core.queues[queue].items) core.starting.stopped_ids.erase(id);
    core.services->queue_power_step(core);
}

void stop_queue_downloads(AppCore& core, std::size_t queue) {
    if (queue >= core.queues.size()) return;
    if (queue < core.queue_running.size()) core.queue_running[queue] = false;
    // A copy: stopping may change the queue.
    std::vector<std::uint64_t> members = core.queues[queue].items;
    for (std::uint64_t id : members) stop_download(core, id, false);
}

std::vector<std::uint64_t> about_to_run_ids(const AppCore& core) {
    std::vector<std::uint64_t> out;
    for (const auto* list : {&core.adapter_waits, &core.limit_restarts, &core.starting.limit_waiting})
        out.insert(out.end(), list->begin(), list->end());
    for (const auto& [id, show] : core.starting.pending_starts) out.push_back(id);
    return out;
}

void stop_all_downloads(AppCore& core) {
    std::vector<std::uint64_t> waiting = about_to_run_ids(core);
    std::vector<std::size_t> running_queues;
    std::unordered_set<std::uint64_t> in_running_queue;
    for (std::size_t q = 0; q < core.queues.size(); ++q) {
        if (!queue_is_running(core, q)) continue;
        running_queues.push_back(q);
        in_running_queue.insert(core.queues[q].items.begin(), core.queues[q].items.end());
    }
    std::vector<std::uint64_t> ids;
    std::unordered_set<std::uint64_t> seen;
    auto take = [&](std::uint64_t id) {
        if (!in_running_queue.contains(id) && seen.insert(id).second) ids.push_back(id);
    };
    for (const model::Item& item : core.items)
        if (core.has_task(item.id)) take(item.id);
    // Runs of downloads no longer in the list still go.
    for (const auto& [id, task] : core.tasks) take(id);
    for (std::uint64_t id : waiting) take(id);

    for (std::size_t q : running_queues) stop_queue_downloads(core, q);
    for (std::uint64_t id : ids) {
        stop_download(core, id, false);
        core.starting.stopped_ids.insert(id);
    }
}

SpeedLimits effective_limits(const AppCore& core, std::uint64_t id) {
    std::optional<std::uint64_t> rate;
    if (auto over = core.starting.limit_overrides.find(id); over != core.starting.limit_overrides.end()) {
        rate = over->second;
    } else {
        for (const model::Item& item : core.items)
            if (item.id == id) rate = item.own_limit;
    }
    SpeedLimits out;
    out.per_download_on = rate.has_value() || core.settings->speed_limit_on;
    out.per_download_rate = rate ? *rate : rate_of_kb(core.settings->speed_limit_kb);
    out.overall_on = core.settings->global_limit_on;
    if (out.overall_on) out.overall_rate = rate_of_kb(core.settings->global_limit_kb);
    return out;
}

bool limits_changed(const AppCore& core, std::uint64_t id) {
    auto recorded = core.starting.run_limits.find(id);
    if (recorded == core.starting.run_limits.end()) return true;
    const SpeedLimits& was = recorded->second.limits;
    SpeedLimits now = effective_limits(core, id);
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
        if (on && rate > 0) limit = rate;
        engine::set_download_speed_limit(*run.download, limit);
    }
    if (LimitedRun* helper = limited(run)) helper->set_speed_limit(on, rate);
}

void apply_speed_limiter(AppCore& core) {
    for (auto& [id, run] : core.tasks) {
        SpeedLimits limits = effective_limits(core, id);
        apply_limits_to_run(run, limits.per_download_on, limits.per_download_rate);
    }
    restart_runs_for_new_limits(core);
}

void restart_runs_for_new_limits(AppCore& core) {
    std::vector<std::uint64_t> due;
    for (const model::Item& item : core.items) {
        auto run = core.tasks.find(item.id);
        if (run == core.tasks.end()) continue;
        LimitedRun* helper = limited(run->second);
        if (helper && helper->restarts_for_limits() && limits_changed(core, item.id)) due.push_back(item.id);
    }
    for (std::uint64_t id : due) {
        // Already stopped for a new start: once is enough, and the log says it once.
        if (std::find(core.limit_restarts.begin(), core.limit_restarts.end(), id) !=
            core.limit_restarts.end())
            continue;
        auto run = core.tasks.find(id);
        model::Item* item = core.find_item(id);
        if (run != core.tasks.end() && item) {
            LimitedRun* helper = limited(run->second);
            if (helper && !helper->may_stop_for_restart()) continue;
            stop_download_run(run->second);
            add_log_entry(*item, speed_limit_restart_line(), *core.clock);
        }
        push_once(core.limit_restarts, id);
    }
}

}  // namespace kzo::app
