#pragma once
// Laid-out text blocks by key, at most `capacity` of them: the one used longest ago goes when a new one
// comes. Dropping one block per insertion keeps every pass's cost even; emptying a full cache at once
// freed tens of thousands of blocks in one pass and made every shown text be shaped again in the next.
// Each block remembers the windows that asked for it, so a closed window's texts leave with the window
// instead of holding their memory until newer texts push them out.

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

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
    // The window the next look-ups are made for (0: none, such as a measure outside any window).
    void set_owner(std::uint64_t owner) { owner_ = owner; }
    // The windows are gone: each block only they asked for is dropped. How many went.
    std::size_t forget_owners(std::span<const std::uint64_t> gone);

  private:
    struct Entry {
        std::string key;
        std::shared_ptr<const TextBlock> block;
        std::uint64_t owner = 0;
        std::vector<std::uint64_t> more_owners;  // empty for a text one window shows
    };
    void note_use(Entry& entry) const;
    std::size_t capacity_;
    std::uint64_t owner_ = 0;
    std::list<Entry> order_;  // most recently used first; nodes never move, so the index's views stay valid
    std::unordered_map<std::string_view, std::list<Entry>::iterator> index_;
};

}  // namespace kzo::ui
