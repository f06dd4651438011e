#pragma once
// The two shapes the path tables (path_tables.hpp) share: a move-only hold on one path that gives it back
// when it goes, and a table of paths with hold counts that threads can wait on. A table is owned by its
// PathTables and by every hold on it, so it goes with the last of them: a hold given back after its
// owner went (a deletion finishing while the program ends) still finds it.

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace kzo::engine {

// Holds one path of a table; `Drop` takes it out again, once, on release() or destruction.
template <class Table, void (*Drop)(Table&, const std::filesystem::path&)>
class PathHold {
  public:
    PathHold(PathHold&& other) noexcept : table_(std::move(other.table_)), path_(std::move(other.path_)) {}
    PathHold& operator=(PathHold&& other) noexcept {
        if (this != &other) {
            release();
            table_ = std::move(other.table_);
            path_ = std::move(other.path_);
        }
        return *this;
    }
    PathHold(const PathHold&) = delete;
    PathHold& operator=(const PathHold&) = delete;
    ~PathHold() { release(); }

    // The held path, normalised.
    const std::filesystem::path& path() const { return path_; }
    bool held() const { return table_ != nullptr; }
    // Gives the path back; a released or moved-from hold does nothing.
    void release() {
        if (!table_) return;
        std::shared_ptr<Table> table = std::move(table_);
        Drop(*table, path_);
    }

  protected:
    PathHold(std::shared_ptr<Table> table, std::filesystem::path path)
        : table_(std::move(table)), path_(std::move(path)) {}

  private:
    std::shared_ptr<Table> table_;
    std::filesystem::path path_;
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

inline void drop_counted_path(CountedPaths& table, const std::filesystem::path& key) {
    table.drop(key);
}

}  // namespace kzo::engine
