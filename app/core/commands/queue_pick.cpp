/*
 * Consumes the pending "Download later" choice, adds its downloads to the chosen queue and starts
 * that queue on request.
 */
#include "app/core/commands/queue_pick.hpp"

#include <algorithm>
#include <utility>

#include "app/core/commands/stop_commands.hpp"

namespace kzo::app {

void answer_queue_pick(const Store& store, const model::Settings& settings, const CorePorts& ports,
                       const Tell& tell, std::optional<QueueChoice> choice) {
    // Taken out before any check, so every early return also clears it.
    std::optional<PendingQueuePick> pick = std::exchange(store.commands.starting.queue_pick, std::nullopt);
    if (!pick || !choice || choice->queue >= store.list.queues().size()) return;
    store.list.edit_queues([&](std::vector<model::Queue>& queues) {
        std::vector<std::uint64_t>& items = queues[choice->queue].items;
        for (std::uint64_t id : pick->ids)
            if (std::ranges::find(items, id) == items.end()) items.push_back(id);
    });
    // Follows the edit, so the queue already holds the new ids.
    if (choice->start_now) start_queue_downloads(store, settings, ports, tell, choice->queue);
}

}  // namespace kzo::app
