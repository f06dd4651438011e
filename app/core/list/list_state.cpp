/*
 * Looks up, adds and removes list items; the changing methods also bump the revision that marks
 * the list as unsaved.
 */
#include "app/core/list/list_state.hpp"

#include <algorithm>

namespace kzo::app {

model::Item* ListState::find_item(std::uint64_t id) {
    for (model::Item& item : items)
        if (item.id == id) return &item;
    return nullptr;
}

const model::Item* ListState::find_item(std::uint64_t id) const {
    // The cast is sound because the other overload only searches and writes nothing.
    return const_cast<ListState*>(this)->find_item(id);
}

std::uint64_t ListState::take_next_id() {
    mark_list_changed();
    return model::take_fresh_id(next_id, items);
}

void ListState::add_item(model::Item item) {
    items.push_back(std::move(item));
    mark_list_changed();
}

bool ListState::remove_item(std::uint64_t id) {
    if (std::erase_if(items, [id](const model::Item& item) { return item.id == id; }) == 0) return false;
    // Queues refer to items by id, so the id must go too, or a queue would name an item no longer
    // listed.
    for (model::Queue& queue : queues) std::erase(queue.items, id);
    mark_list_changed();
    return true;
}

}  // namespace kzo::app
