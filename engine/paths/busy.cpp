#include "engine/paths/busy.hpp"

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>

#include "engine/paths/normal_path.hpp"

namespace kzo::engine {

namespace {

struct BusyTable {
    std::mutex mutex;
    std::condition_variable changed;
    std::map<std::filesystem::path, std::uint64_t> holds;
};

BusyTable& busy_table() {
    static BusyTable table;
    return table;
}

}  // namespace

BusyPathHold::BusyPathHold(BusyPathHold&& other) noexcept : path_(std::move(other.path_)), held_(other.held_) {
    other.held_ = false;
}

BusyPathHold& BusyPathHold::operator=(BusyPathHold&& other) noexcept {
    if (this != &other) {
        release();
        path_ = std::move(other.path_);
        held_ = other.held_;
        other.held_ = false;
    }
    return *this;
}

BusyPathHold::~BusyPathHold() { release(); }

void BusyPathHold::release() {
    if (!held_) return;
    held_ = false;
    BusyTable& table = busy_table();
    {
        std::lock_guard lock(table.mutex);
        auto it = table.holds.find(path_);
        if (it != table.holds.end() && --it->second == 0) table.holds.erase(it);
    }
    table.changed.notify_all();
}

BusyPathHold hold_busy_path(const std::filesystem::path& path) {
    std::filesystem::path key = table_path(path);
    BusyTable& table = busy_table();
    {
        std::lock_guard lock(table.mutex);
        ++table.holds[key];
    }
    return BusyPathHold(std::move(key));
}

bool is_path_busy(const std::filesystem::path& path) {
    std::filesystem::path key = table_path(path);
    BusyTable& table = busy_table();
    std::lock_guard lock(table.mutex);
    return table.holds.contains(key);
}

void wait_while_path_busy(const std::filesystem::path& path) {
    std::filesystem::path key = table_path(path);
    BusyTable& table = busy_table();
    std::unique_lock lock(table.mutex);
    table.changed.wait(lock, [&] { return !table.holds.contains(key); });
}

}  // namespace kzo::engine
