#include "app/core/scheduler/scheduler_apply.hpp"

#include <algorithm>

#include "app/core/commands/stop_commands.hpp"

namespace kzo::app {

namespace {

std::optional<std::size_t> live_queue(const CommandContext& ctx, const std::string& name) {
    const auto& queues = ctx.list.queues;
    const auto found = std::ranges::find(queues, name, &model::Queue::name);
    if (found == queues.end()) return std::nullopt;
    return static_cast<std::size_t>(found - queues.begin());
}

void apply_snapshot(const CommandContext& ctx, SchedulerSnapshot snap) {
    const auto kept = [&](const std::string& name) {
        return std::ranges::find(snap.queues, name, &model::Queue::name) != snap.queues.end();
    };
    for (std::size_t q = 0; q < ctx.list.queues.size(); ++q)
        if (queue_is_running(ctx, q) && !kept(ctx.list.queues[q].name)) stop_queue_downloads(ctx, q);
    const std::vector<std::string> running = running_queue_names(ctx.list);
    ctx.list.edit_queues([&](std::vector<model::Queue>& queues) { queues = std::move(snap.queues); });
    ctx.list.queue_running.assign(ctx.list.queues.size(), false);
    for (std::size_t q = 0; q < ctx.list.queues.size(); ++q)
        ctx.list.queue_running[q] = std::ranges::find(running, ctx.list.queues[q].name) != running.end();
    change_settings(ctx, [&](model::Settings& s) {
        s.limits_on = snap.limits_on;
        s.limits_mb = snap.limits_mb;
        s.limits_hours = snap.limits_hours;
        s.limits_warn = snap.limits_warn;
    });
}

}  // namespace

QueuesBefore carry_out_scheduler_requests(const CommandContext& ctx, std::vector<SchedulerRequest> requests) {
    QueuesBefore before;
    for (SchedulerRequest& r : requests) {
        if (auto* start = std::get_if<SchedulerRequest::Start>(&r.what)) {
            if (auto q = live_queue(ctx, start->queue)) start_queue_downloads(ctx, *q);
        } else if (auto* stop = std::get_if<SchedulerRequest::Stop>(&r.what)) {
            if (auto q = live_queue(ctx, stop->queue)) stop_queue_downloads(ctx, *q);
        } else if (auto* apply = std::get_if<SchedulerRequest::Apply>(&r.what)) {
            std::vector<std::string> names;
            for (const model::Queue& q : ctx.list.queues) names.push_back(q.name);
            before = std::move(names);
            apply_snapshot(ctx, std::move(apply->snapshot));
        }
    }
    return before;
}

TreeChoice tree_after_queues_replaced(const TreeChoice& tree, const std::vector<std::string>& before,
                                      const std::vector<model::Queue>& after) {
    if (tree.kind != TreeChoice::Kind::Queue) return tree;
    if (tree.queue >= before.size()) return TreeChoice{};
    const auto found = std::ranges::find(after, before[tree.queue], &model::Queue::name);
    if (found == after.end()) return TreeChoice{};
    TreeChoice moved = tree;
    moved.queue = static_cast<std::uint64_t>(found - after.begin());
    return moved;
}

}  // namespace kzo::app
