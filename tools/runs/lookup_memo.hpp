#pragma once
// The look-up texts kept for the download a browser panel pick may start: one text of at most 8 MiB per
// look-up, and at most 32 MiB for the whole process, the oldest given up first. A memo given up sends its
// download back to a look-up of its own.

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "tools/runs/video/video_attempt.hpp"

namespace kzo::tools {

inline constexpr std::size_t kLookupMemoLimit = std::size_t{8} << 20;
inline constexpr std::size_t kLookupMemoBudget = std::size_t{32} << 20;

// A waiting memo given up (its waiters woken); one that holds a text or was given up stays as it is.
void give_up_lookup_memo(FirstLookupSlot& memo);

class LookupMemoStore {
  public:
    explicit LookupMemoStore(std::size_t budget) : budget_(budget) {}
    // Stores the text in a waiting memo; a text over kLookupMemoLimit gives the memo up. While the kept
    // texts then pass the budget and at least two are kept, the oldest is given up.
    void keep(const std::shared_ptr<FirstLookupSlot>& memo, std::string text, bool refused_with_cookies);
    std::size_t kept_bytes() const;

  private:
    mutable std::mutex mutex_;
    std::size_t budget_;
    std::size_t total_ = 0;
    std::vector<std::pair<std::weak_ptr<FirstLookupSlot>, std::size_t>> queue_;  // in the order kept
};

// The process's store, with the 32 MiB budget.
LookupMemoStore& lookup_memo_store();

}  // namespace kzo::tools
