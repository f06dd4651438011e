#include "engine/paths/saving.hpp"

#include "engine/paths/normal_path.hpp"

namespace kzo::engine {

namespace {

// Process-wide: every download and rewrite of the process writes to the same disk.
const std::shared_ptr<CountedPaths>& saving_table() {
    static const std::shared_ptr<CountedPaths> table = std::make_shared<CountedPaths>();
    return table;
}

}  // namespace

SavingReservation reserve_saving_path(const std::filesystem::path& path) {
    std::filesystem::path key = table_path(path);
    saving_table()->add(key);
    return SavingReservation(saving_table(), std::move(key));
}

void release_reserved_name(SavingReservation& reservation) {
    reservation.release();
}

SavingPathsGuard saving_paths() {
    CountedPaths& table = *saving_table();
    return SavingPathsGuard{std::unique_lock(table.mutex), table.counts, table.changed};
}

void wait_while_path_saving(const std::filesystem::path& path) {
    saving_table()->wait_until_free(table_path(path));
}

}  // namespace kzo::engine
