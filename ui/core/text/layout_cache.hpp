#pragma once
// Laid-out text blocks by key, at most `capacity` of them: the one used longest ago goes when a new one
// comes. Dropping one block per insertion keeps every pass's cost even; emptying a full cache at once
// freed tens of thousands of blocks in one pass and made every shown text be shaped again in the next.

#include <cstddef>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "ui/core/text/text.hpp"

namespace kzo::ui {

class LayoutCache {
  public:
    explicit LayoutCache(std::size_t capacity) : capacity_(capacity > 0 ? capacity : 1) {}

    // The block of `key`, made the most recently used; none when it is not held.
    std::shared_ptr<const TextBlock> find(std::string_view key);
    // Holds `block` for `key` as the most recently used, dropping the least recently used beyond capacity.
    void insert(std::string key, std::shared_ptr<const TextBlock> block);
    void clear();
    std::size_t size() const { return index_.size(); }

  private:
    struct Entry {
        std::string key;
        std::shared_ptr<const TextBlock> block;
    };
    std::size_t capacity_;
    std::list<Entry> order_;  // most recently used first; nodes never move, so the index's views stay valid
    std::unordered_map<std::string_view, std::list<Entry>::iterator> index_;
};

}  // namespace kzo::ui
