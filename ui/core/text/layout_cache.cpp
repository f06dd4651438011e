#include "ui/core/text/layout_cache.hpp"

namespace kzo::ui {

std::shared_ptr<const TextBlock> LayoutCache::find(std::string_view key) {
    const auto it = index_.find(key);
    if (it == index_.end()) return nullptr;
    order_.splice(order_.begin(), order_, it->second);
    return it->second->block;
}

void LayoutCache::insert(std::string key, std::shared_ptr<const TextBlock> block) {
    if (const auto it = index_.find(key); it != index_.end()) {
        it->second->block = std::move(block);
        order_.splice(order_.begin(), order_, it->second);
        return;
    }
    order_.push_front(Entry{std::move(key), std::move(block)});
    index_.emplace(order_.front().key, order_.begin());
    if (index_.size() <= capacity_) return;
    index_.erase(order_.back().key);
    order_.pop_back();
}

void LayoutCache::clear() {
    index_.clear();
    order_.clear();
}

}  // namespace kzo::ui
