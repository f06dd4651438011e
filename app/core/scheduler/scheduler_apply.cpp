/*
 * Works through the window's requests one after another against the live queues, so a later
 * request sees what an earlier one changed. Queues are looked up by name at the moment of use,
 * because an index is good only until an Apply replaces the list. For an Apply, the names of the
 * old queues are collected before the swap and handed back to the caller.
 */
#include "app/core/scheduler/scheduler_apply.hpp"

#include <algorithm>

#include "app/core/commands/stop_commands.hpp"

namespace kzo::app {

namespace {

std::optional<std::size_t> live_queue(const ListState& list, const std::string& name) {
    const auto& queues = list.queues();
    const auto found = std::ranges::find(queues, name, &model::Queue::name);
    if (found == queues.end()) return std::nullopt;
    return static_cast<std::size_t>(found - queues.begin());
}

void apply_snapshot(const Store& store, const SettingsDoor& settings, SchedulerSnapshot snap) {
    const auto kept = [&](const std::string& name) {
        return std::ranges::find(snap.queues, name, &model::Queue::name) != snap.queues.end();
    };
    // The stops come before the swap because they need an index into the old list. The name check
    // also reads the snapshot's queues, which are moved out below.
    for (std::size_t q = 0; q < store.list.queues().size(); ++q)
        if (queue_is_running(store, q) && !kept(store.list.queues()[q].name)) stop_queue_downloads(store, q);
    const std::vector<std::string> running = running_queue_names(store.list);
    store.list.edit_queues([&](std::vector<model::Queue>& queues) { queues = std::move(snap.queues); });
    // The flags go by position, so they are rebuilt from the names: with A stopped and B running,
    // a snapshot ordered B, A gives true, false.
    store.list.queue_running.assign(store.list.queues().size(), false);
    for (std::size_t q = 0; q < store.list.queues().size(); ++q)
        store.list.queue_running[q] =
            std::ranges::find(running, store.list.queues()[q].name) != running.end();
    change_settings(settings, [&](model::Settings& s) {
        s.limits_on = snap.limits_on;
        s.limits_mb = snap.limits_mb;
        s.limits_hours = snap.limits_hours;
        s.limits_warn = snap.limits_warn;
    });
}

}  // namespace

QueuesBefore carry_out_scheduler_requests(const Store& store, const SettingsDoor& settings,
                                          const CorePorts& ports, const Tell& tell,
                                          std::vector<SchedulerRequest> requests) {
    QueuesBefore before;
    for (SchedulerRequest& r : requests) {
        if (auto* start = std::get_if<SchedulerRequest::Start>(&r.what)) {
            if (auto q = live_queue(store.list, start->queue))
                start_queue_downloads(store, settings.now(), ports, tell, *q);
        } else if (auto* stop = std::get_if<SchedulerRequest::Stop>(&r.what)) {
            if (auto q = live_queue(store.list, stop->queue)) stop_queue_downloads(store, *q);
        } else if (auto* apply = std::get_if<SchedulerRequest::Apply>(&r.what)) {
            std::vector<std::string> names;
            for (const model::Queue& q : store.list.queues()) names.push_back(q.name);
            // A second Apply in the same batch overwrites this, so the names returned are those
            // from just before the last one.
            before = std::move(names);
            apply_snapshot(store, settings, std::move(apply->snapshot));
        }
    }
    return before;
}

}  // namespace kzo::app
