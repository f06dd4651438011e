/*
 * Keeps the order of the shown downloads and their formatted rows between frames. update compares
 * generations and drops only what is out of date; row then goes from shown index to id to position
 * in the items, and formats the row if it isn't kept yet. The items are held as a span, not
 * copied, so item and row read the caller's storage.
 */
#include "app/window/main/list/row_cache.hpp"

#include <algorithm>

#include "app/window/base/window_namespace.hpp"

namespace kzo::window {

namespace {

// Formatted rows kept at most: a few screens of rows, whatever the list holds.
constexpr std::size_t kMaxRows = 1024;

}  // namespace

bool RowCache::update(const IdsGeneration& ids_gen, const RowsGeneration& rows_gen,
                      std::span<const model::Item> items, const IdsBuilder& build_ids, Formatter format,
                      std::span<const std::uint64_t> refresh) {
    format_ = std::move(format);
    // Another address or length forces a full rebuild even when the generations are equal, because
    // index_ holds positions in the old span.
    const bool list_moved = items.data() != items_.data() || items.size() != items_.size();
    items_ = items;
    if (list_moved || !rows_gen_ || *rows_gen_ != rows_gen) {
        rows_.clear();
        rows_gen_ = rows_gen;
    }
    for (const std::uint64_t id : refresh) rows_.erase(id);
    // Has to run before ids_gen_ is overwritten, as it compares with the previous revision. A new
    // sort alone leaves the positions valid.
    if (list_moved || !ids_gen_ || ids_gen_->list_revision != ids_gen.list_revision) {
        index_.clear();
        index_.reserve(items.size());
        for (std::size_t i = 0; i < items.size(); ++i) index_[items[i].id] = static_cast<std::uint32_t>(i);
    }
    if (!list_moved && ids_gen_ && *ids_gen_ == ids_gen) return false;
    ids_gen_ = ids_gen;
    ids_ = build_ids();
    return true;
}

const model::Item* RowCache::item(std::size_t index) const {
    if (index >= ids_.size()) return nullptr;
    const auto it = index_.find(ids_[index]);
    return it == index_.end() || it->second >= items_.size() ? nullptr : &items_[it->second];
}

const ListRow& RowCache::row(std::size_t index) {
    const model::Item* found = item(index);
    if (found == nullptr || !format_) return empty_;
    auto it = rows_.find(found->id);
    if (it != rows_.end()) return it->second;
    // The whole map is emptied at the limit, so a row reference is good only until a later call to
    // row or update.
    if (rows_.size() >= kMaxRows) rows_.clear();
    return rows_.emplace(found->id, format_(*found)).first->second;
}

std::size_t RowCache::bytes_per_item() const {
    // The shown ids, and the id index with its node and bucket per entry.
    const std::size_t ids = ids_.capacity() * sizeof(std::uint64_t);
    const std::size_t node = sizeof(std::pair<const std::uint64_t, std::uint32_t>) + 2 * sizeof(void*);
    const std::size_t index = index_.size() * node + index_.bucket_count() * sizeof(void*);
    const std::size_t n = std::max<std::size_t>(1, items_.size());
    return (ids + index) / n;
}

}  // namespace kzo::window
