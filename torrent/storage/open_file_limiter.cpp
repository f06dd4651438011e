/*
 * Tracks open files by id and, when an add takes the table past its capacity, calls close_early on
 * those with the lowest last-use marks. One mutex guards the table. An entry leaves through
 * remove, or during an over-capacity add once its file is gone.
 */
#include "torrent/storage/open_file_limiter.hpp"

#include <algorithm>
#include <utility>
#include <vector>

namespace kzo::torrent {

OpenFileLimiter::OpenFileLimiter(std::size_t capacity)
    : capacity_(capacity == 0 ? kDefaultCapacity : capacity) {}

void OpenFileLimiter::add(std::uint64_t id, std::weak_ptr<Closable> file) {
    // Declared outside the locked block because dropping the last reference here may run a
    // destructor that calls remove, which takes the same mutex.
    std::vector<std::pair<std::uint64_t, std::shared_ptr<Closable>>> candidates;
    std::size_t excess = 0;
    {
        std::lock_guard lock(mutex_);
        open_[id] = std::move(file);
        if (open_.size() <= capacity_) return;
        excess = open_.size() - capacity_;
        for (auto it = open_.begin(); it != open_.end();) {
            auto alive = it->second.lock();
            if (!alive) {
                it = open_.erase(it);
                continue;
            }
            if (it->first != id) candidates.emplace_back(alive->last_use(), std::move(alive));
            ++it;
        }
    }
    // The files are asked without the table's lock: closing withdraws their registration.
    const std::size_t asked = std::min(candidates.size(), excess + 4);
    // A file may refuse, so four more than the excess are asked: 513 entries with a capacity of
    // 512 give up to 5 requests.
    std::partial_sort(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(asked),
                      candidates.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < asked; ++i) candidates[i].second->close_early();
}

void OpenFileLimiter::remove(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    open_.erase(id);
}

std::size_t OpenFileLimiter::open_count() const {
    std::lock_guard lock(mutex_);
    return open_.size();
}

OpenFileLimiter& OpenFileLimiter::process_default() {
    static OpenFileLimiter limiter;
    return limiter;
}

}  // namespace kzo::torrent
