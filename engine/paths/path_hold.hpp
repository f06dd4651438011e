#pragma once
// The two shapes the process-wide path tables share: a move-only hold on one path that gives it back when
// it goes, and a table of paths with hold counts that threads can wait on.

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <utility>

namespace kzo::engine {

// Holds one path of a table; `Drop` takes it out again, once, on release() or destruction.
template <void (*Drop)(const std::filesystem::path&)>
class PathHold {
  public:
    PathHold(PathHold&& other) noexcept
        : path_(std::move(other.path_)), held_(std::exchange(other.held_, false)) {}
    PathHold& operator=(PathHold&& other) noexcept {
        if (this != &other) {
            release();
            path_ = std::move(other.path_);
            held_ = std::exchange(other.held_, false);
        }
        return *this;
    }
    PathHold(const PathHold&) = delete;
    PathHold& operator=(const PathHold&) = delete;
    ~PathHold() { release(); }

    // The held path, normalised.
    const std::filesystem::path& path() const { return path_; }
    bool held() const { return held_; }
    // Gives the path back; a released or moved-from hold does nothing.
    void release() {
        if (!held_) return;
        held_ = false;
        Drop(path_);
    }

  protected:
    explicit PathHold(std::filesystem::path path) : path_(std::move(path)), held_(true) {}

  private:
    std::filesystem::path path_;
    bool held_ = false;
};

// Paths with hold counts; a path is in the table while its count is above 0.
struct CountedPaths {
    std::mutex mutex;
    std::condition_variable changed;
    std::map<std::filesystem::path, std::uint64_t> counts;

    void add(const std::filesystem::path& key) {
        std::lock_guard lock(mutex);
        ++counts[key];
    }
    // Lowers the count, removes the path at 0 and wakes the waiters.
    void drop(const std::filesystem::path& key) {
        {
            std::lock_guard lock(mutex);
            auto it = counts.find(key);
            if (it != counts.end() && --it->second == 0) counts.erase(it);
        }
        changed.notify_all();
    }
    bool contains(const std::filesystem::path& key) {
        std::lock_guard lock(mutex);
        return counts.contains(key);
    }
    void wait_until_free(const std::filesystem::path& key) {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return !counts.contains(key); });
    }
};

}  // namespace kzo::engine
