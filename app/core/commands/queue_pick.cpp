#include "app/core/commands/queue_pick.hpp"

#include <algorithm>
#include <utility>

#include "app/core/commands/stop_commands.hpp"

namespace kzo::app {

void answer_queue_pick(const CommandContext& ctx, std::optional<QueueChoice> choice) {
    std::optional<PendingQueuePick> pick = std::exchange(ctx.commands.starting.queue_pick, std::nullopt);
    if (!pick || !choice || choice->queue >= ctx.list.queues.size()) return;
    ctx.list.edit_queues([&](std::vector<model::Queue>& queues) {
        std::vector<std::uint64_t>& items = queues[choice->queue].items;
        for (std::uint64_t id : pick->ids)
            if (std::ranges::find(items, id) == items.end()) items.push_back(id);
    });
    if (choice->start_now) start_queue_downloads(ctx, choice->queue);
}

}  // namespace kzo::app
