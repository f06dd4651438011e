#include "tools/runs/lookup_memo.hpp"

#include <algorithm>

namespace kzo::tools {

void give_up_lookup_memo(FirstLookupSlot& memo) {
    {
        std::lock_guard lock(memo.mutex);
        if (memo.state != 0) return;
        memo.state = 2;
    }
    memo.changed.notify_all();
}

namespace {

// A kept text let go to stay within the budget.
void drop_text(FirstLookupSlot& memo) {
    {
        std::lock_guard lock(memo.mutex);
        memo.json.reset();
        memo.state = 2;
    }
    memo.changed.notify_all();
}

}  // namespace

void LookupMemoStore::keep(const std::shared_ptr<FirstLookupSlot>& memo, std::string text,
                           bool refused_with_cookies) {
    const std::size_t size = text.size();
    if (size > kLookupMemoLimit) return give_up_lookup_memo(*memo);
    {
        std::lock_guard lock(memo->mutex);
        if (memo->state != 0) return;
        memo->state = 1;
        memo->json = std::make_shared<const std::string>(std::move(text));
        memo->refused_with_cookies = refused_with_cookies;
    }
    memo->changed.notify_all();
    // The store's lock comes first, a memo's inside it: no one takes them the other way round.
    std::lock_guard lock(mutex_);
    // Memos no one holds any more took their texts with them.
    std::erase_if(queue_, [&](const auto& entry) {
        if (!entry.first.expired()) return false;
        total_ -= entry.second;
        return true;
    });
    queue_.emplace_back(memo, size);
    total_ += size;
    while (total_ > budget_ && queue_.size() >= 2) {
        if (auto oldest = queue_.front().first.lock()) drop_text(*oldest);
        total_ -= queue_.front().second;
        queue_.erase(queue_.begin());
    }
}

std::size_t LookupMemoStore::kept_bytes() const {
    std::lock_guard lock(mutex_);
    return total_;
}

LookupMemoStore& lookup_memo_store() {
    static LookupMemoStore store(kLookupMemoBudget);
    return store;
}

}  // namespace kzo::tools
