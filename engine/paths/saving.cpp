#include "engine/paths/saving.hpp"

#include "engine/paths/normal_path.hpp"

namespace kzo::engine {

namespace {

struct SavingTable {
    std::mutex mutex;
    std::condition_variable changed;
    std::map<std::filesystem::path, std::uint64_t> paths;
};

SavingTable& saving_table() {
    static SavingTable table;
    return table;
}

}  // namespace

SavingReservation::SavingReservation(SavingReservation&& other) noexcept
    : path_(std::move(other.path_)), held_(other.held_) {
    other.held_ = false;
}

SavingReservation& SavingReservation::operator=(SavingReservation&& other) noexcept {
    if (this != &other) {
        release_reserved_name(*this);
        path_ = std::move(other.path_);
        held_ = other.held_;
        other.held_ = false;
    }
    return *this;
}

SavingReservation::~SavingReservation() { release_reserved_name(*this); }

SavingReservation reserve_saving_path(const std::filesystem::path& path) {
    std::filesystem::path key = table_path(path);
    SavingTable& table = saving_table();
    {
        std::lock_guard lock(table.mutex);
        ++table.paths[key];
    }
    return SavingReservation(std::move(key));
}

void release_reserved_name(SavingReservation& reservation) {
    if (!reservation.held_) return;
    reservation.held_ = false;
    SavingTable& table = saving_table();
    {
        std::lock_guard lock(table.mutex);
        auto it = table.paths.find(reservation.path_);
        if (it != table.paths.end() && --it->second == 0) table.paths.erase(it);
    }
    table.changed.notify_all();
}

SavingPathsGuard saving_paths() {
    SavingTable& table = saving_table();
    return SavingPathsGuard{std::unique_lock(table.mutex), table.paths, table.changed};
}

void wait_while_path_saving(const std::filesystem::path& path) {
    std::filesystem::path key = table_path(path);
    SavingTable& table = saving_table();
    std::unique_lock lock(table.mutex);
    table.changed.wait(lock, [&] { return !table.paths.contains(key); });
}

}  // namespace kzo::engine
