/*
 * A list owns the entries in order of use, and a hash index finds them through string views into
 * the keys those entries store. Hits and repeated insertions splice the entry to the front without
 * moving it in memory, and note the current owner on it. Because the index borrows its keys, an
 * entry must leave the index before the list frees it.
 */
#include "ui/core/text/layout_cache.hpp"

#include <algorithm>

namespace kzo::ui {

std::shared_ptr<const TextBlock> LayoutCache::find(std::string_view key) {
    const auto it = index_.find(key);
    if (it == index_.end()) return nullptr;
    order_.splice(order_.begin(), order_, it->second);
    note_use(*it->second);
    return it->second->block;
}

void LayoutCache::insert(std::string key, std::shared_ptr<const TextBlock> block) {
    if (const auto it = index_.find(key); it != index_.end()) {
        it->second->block = std::move(block);
        order_.splice(order_.begin(), order_, it->second);
        note_use(*it->second);
        return;
    }
    order_.push_front(Entry{std::move(key), std::move(block), owner_, {}});
    index_.emplace(order_.front().key, order_.begin());
    // One call adds one entry, so dropping one restores the limit; capacity is at least 1, so the
    // new entry itself stays.
    if (index_.size() <= capacity_) return;
    index_.erase(order_.back().key);
    order_.pop_back();
}

void LayoutCache::note_use(Entry& entry) const {
    if (entry.owner == owner_ || std::ranges::find(entry.more_owners, owner_) != entry.more_owners.end())
        return;
    entry.more_owners.push_back(owner_);
}

std::size_t LayoutCache::forget_owners(std::span<const std::uint64_t> gone) {
    if (gone.empty()) return 0;
    const auto is_gone = [&](std::uint64_t owner) { return std::ranges::find(gone, owner) != gone.end(); };
    std::size_t dropped = 0;
    for (auto it = order_.begin(); it != order_.end();) {
        Entry& entry = *it;
        std::erase_if(entry.more_owners, is_gone);
        // With owner 1, more_owners {2, 3} and window 1 gone, 3 becomes the owner and {2} remains.
        if (is_gone(entry.owner) && !entry.more_owners.empty()) {
            entry.owner = entry.more_owners.back();
            entry.more_owners.pop_back();
        }
        if (!is_gone(entry.owner)) {
            ++it;
            continue;
        }
        index_.erase(entry.key);
        it = order_.erase(it);
        ++dropped;
    }
    return dropped;
}

void LayoutCache::clear() {
    index_.clear();
    order_.clear();
}

}  // namespace kzo::ui
