#include "app/core/commands/stop_commands.hpp"

#include <algorithm>
#include <unordered_set>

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

void stop_download(const CommandContext& ctx, std::uint64_t id, bool soft) {
    ctx.commands.starting.pending_starts.erase(id);
    if (auto found = ctx.jobs.tasks.find(id); found != ctx.jobs.tasks.end()) {
        RunningTask& run = found->second;
        stop_download_run(run);
        // A soft stop is watched until its run has ended; the window shows it as stopping meanwhile.
        if (soft && !run.ended()) ctx.commands.starting.stopping_ids.insert(id);
    }
    erase_all(ctx.commands.adapter_waits, id);
    erase_all(ctx.commands.limit_restarts, id);
    if (erase_first(ctx.commands.starting.limit_waiting, id)) {
        model::Item* item = ctx.list.find_item(id);
        if (item && !ctx.jobs.has_task(id) && item->status == model::DownloadStatus::Queued)
            ctx.list.set_status(*item, model::DownloadStatus::Stopped,
                                "stopped while it waited for the limit");
    }
}

bool queue_is_running(const CommandContext& ctx, std::size_t queue) {
    return queue < ctx.list.queue_running.size() && ctx.list.queue_running[queue];
}

void start_queue_downloads(const CommandContext& ctx, std::size_t queue) {
    if (queue >= ctx.list.queues.size()) return;
    if (ctx.list.queue_running.size() < ctx.list.queues.size())
        ctx.list.queue_running.resize(ctx.list.queues.size(), false);
    if (!ctx.list.queue_running[queue]) {
        const auto& [on, file] = ctx.settings->sounds[model::kSoundQueueStarted];
        if (on && !file.empty()) ctx.ports.desktop->play_sound(file);
    }
    ctx.list.queue_running[queue] = true;
    for (std::uint64_t id : ctx.list.queues[queue].items) ctx.commands.starting.stopped_ids.erase(id);
    ctx.ports.steps->queue_power_step();
}

void stop_queue_downloads(const CommandContext& ctx, std::size_t queue) {
    if (queue >= ctx.list.queues.size()) return;
    if (queue < ctx.list.queue_running.size()) ctx.list.queue_running[queue] = false;
    // A copy: stopping may change the queue.
    std::vector<std::uint64_t> members = ctx.list.queues[queue].items;
    for (std::uint64_t id : members) stop_download(ctx, id, false);
}

std::vector<std::uint64_t> about_to_run_ids(const CommandContext& ctx) {
    std::vector<std::uint64_t> out;
    for (const auto* list :
         {&ctx.commands.adapter_waits, &ctx.commands.limit_restarts, &ctx.commands.starting.limit_waiting})
        out.insert(out.end(), list->begin(), list->end());
    for (const auto& [id, show] : ctx.commands.starting.pending_starts) out.push_back(id);
    return out;
}

void stop_all_downloads(const CommandContext& ctx) {
    std::vector<std::uint64_t> waiting = about_to_run_ids(ctx);
    std::vector<std::size_t> running_queues;
    std::unordered_set<std::uint64_t> in_running_queue;
    for (std::size_t q = 0; q < ctx.list.queues.size(); ++q) {
        if (!queue_is_running(ctx, q)) continue;
        running_queues.push_back(q);
        in_running_queue.insert(ctx.list.queues[q].items.begin(), ctx.list.queues[q].items.end());
    }
    std::vector<std::uint64_t> ids;
    std::unordered_set<std::uint64_t> seen;
    auto take = [&](std::uint64_t id) {
        if (!in_running_queue.contains(id) && seen.insert(id).second) ids.push_back(id);
    };
    for (const model::Item& item : ctx.list.items)
        if (ctx.jobs.has_task(item.id)) take(item.id);
    // Runs of downloads no longer in the list still go.
    for (const auto& [id, task] : ctx.jobs.tasks) take(id);
    for (std::uint64_t id : waiting) take(id);

    for (std::size_t q : running_queues) stop_queue_downloads(ctx, q);
    for (std::uint64_t id : ids) {
        stop_download(ctx, id, false);
        ctx.commands.starting.stopped_ids.insert(id);
    }
}

SpeedLimits effective_limits(const CommandContext& ctx, std::uint64_t id) {
    std::optional<std::uint64_t> rate;
    if (auto over = ctx.commands.starting.limit_overrides.find(id);
        over != ctx.commands.starting.limit_overrides.end()) {
        rate = over->second;
    } else {
        for (const model::Item& item : ctx.list.items)
            if (item.id == id) rate = item.own_limit;
    }
    SpeedLimits out;
    out.per_download_on = rate.has_value() || ctx.settings->speed_limit_on;
    out.per_download_rate = rate ? *rate : rate_of_kb(ctx.settings->speed_limit_kb);
    out.overall_on = ctx.settings->global_limit_on;
    if (out.overall_on) out.overall_rate = rate_of_kb(ctx.settings->global_limit_kb);
    return out;
}

bool limits_changed(const CommandContext& ctx, std::uint64_t id) {
    auto recorded = ctx.commands.starting.run_limits.find(id);
    if (recorded == ctx.commands.starting.run_limits.end()) return true;
    const SpeedLimits& was = recorded->second.limits;
    SpeedLimits now = effective_limits(ctx, id);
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

std::optional<std::uint64_t> run_speed_limit(const CommandContext& ctx, std::uint64_t id) {
    auto found = ctx.jobs.tasks.find(id);
    if (found == ctx.jobs.tasks.end()) return std::nullopt;
    const RunningTask& run = found->second;
    if (run.download) return engine::download_speed_limit(*run.download);
    const StartState& st = ctx.commands.starting;
    if (auto over = st.limit_overrides.find(id); over != st.limit_overrides.end()) return over->second;
    if (auto rec = st.run_limits.find(id); rec != st.run_limits.end() && rec->second.handed.on)
        return rec->second.handed.bytes_per_sec;
    return std::nullopt;
}

void apply_speed_limiter(const CommandContext& ctx) {
    for (auto& [id, run] : ctx.jobs.tasks) {
        SpeedLimits limits = effective_limits(ctx, id);
        apply_limits_to_run(run, limits.per_download_on, limits.per_download_rate);
    }
    restart_runs_for_new_limits(ctx);
}

void restart_runs_for_new_limits(const CommandContext& ctx) {
    std::vector<std::uint64_t> due;
    for (const model::Item& item : ctx.list.items) {
        auto run = ctx.jobs.tasks.find(item.id);
        if (run == ctx.jobs.tasks.end()) continue;
        LimitedRun* helper = limited(run->second);
        if (helper && helper->restarts_for_limits() && limits_changed(ctx, item.id)) due.push_back(item.id);
    }
    for (std::uint64_t id : due) {
        // Already stopped for a new start: once is enough, and the log says it once.
        if (std::find(ctx.commands.limit_restarts.begin(), ctx.commands.limit_restarts.end(), id) !=
            ctx.commands.limit_restarts.end())
            continue;
        auto run = ctx.jobs.tasks.find(id);
        model::Item* item = ctx.list.find_item(id);
        if (run != ctx.jobs.tasks.end() && item) {
            LimitedRun* helper = limited(run->second);
            if (helper && !helper->may_stop_for_restart()) continue;
            stop_download_run(run->second);
            add_log_entry(*item, speed_limit_restart_line(), *ctx.clock);
        }
        push_once(ctx.commands.limit_restarts, id);
    }
}

}  // namespace kzo::app
