/*
 * Carries a tree choice across a replacement of the queue list by looking its queue up by name,
 * because the index taken before the replacement may afterwards point at another queue or past the
 * end.
 */
#include "app/core/view/scheduler/scheduler_records.hpp"

#include <algorithm>

namespace kzo::app {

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
