#pragma once
// The download list as the application object holds it: the items, the queues and the next id, with one
// revision that every change bumps. Whoever changes what the list file holds (the items and queues, and the
// settings and layout saved beside them) calls mark_list_changed(), or one of the changers below that call
// it; the list saver records the revision it handed over. The list is due for saving while the two differ.

#include <cstdint>
#include <optional>
#include <vector>

#include "app/core/list/selection.hpp"
#include "app/model/column_layout.hpp"
#include "app/model/item.hpp"
#include "app/model/queue.hpp"

namespace kzo::app {

struct ListState {
    std::vector<model::Item> items;
    std::vector<model::Queue> queues;
    std::uint64_t next_id = 1;
    // The view of it: the selection, which queues run (not stored) and the column layout (saved with it).
    Selection selection;
    std::vector<bool> queue_running;  // by queue index; not stored
    model::Layout layout = model::default_layout();

    model::Item* find_item(std::uint64_t id);
    const model::Item* find_item(std::uint64_t id) const;

    // The one bump.
    void mark_list_changed() { ++revision_; }
    std::uint64_t list_revision() const { return revision_; }

    // A fresh id; the next one is saved with the list.
    std::uint64_t take_next_id();
    // Appends an item whose id was taken.
    void add_item(model::Item item);
    // Takes the item off the list and out of every queue; false when there is none.
    bool remove_item(std::uint64_t id);

    // The saver's record of the revision it handed over.
    void mark_list_saved(std::uint64_t revision) { saved_ = revision; }
    // The last write failed, or a save is due whatever changed: the list counts as unsaved until the next.
    void mark_list_unsaved() { saved_.reset(); }
    bool list_unsaved() const { return saved_ != revision_; }

  private:
    std::uint64_t revision_ = 0;
    std::optional<std::uint64_t> saved_ = 0;  // a list nobody changed is the one on disk
};

}  // namespace kzo::app
