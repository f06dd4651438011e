/*
 * Counts the holds on paths being written, keyed by table_path, and lets callers wait for one path
 * or look at the whole table under its lock.
 */
#include "engine/paths/saving.hpp"

#include "engine/paths/normal_path.hpp"

namespace kzo::engine {

SavingReservation reserve_saving_path(const PathTables& tables, const std::filesystem::path& path) {
    std::filesystem::path key = table_path(path);
    tables.saving->add(key);
    return SavingReservation(tables.saving, std::move(key));
}

void release_reserved_name(SavingReservation& reservation) {
    reservation.release();
}

SavingPathsGuard saving_paths(const PathTables& tables) {
    CountedPaths& table = *tables.saving;
    // The mutex stays locked as long as the guard lives, except while waiting on `changed`. A
    // thread holding the guard must not reserve, release or wait on the same table through the
    // other functions, or it blocks on itself. The references do not keep the table alive.
    return SavingPathsGuard{std::unique_lock(table.mutex), table.counts, table.changed};
}

void wait_while_path_saving(const PathTables& tables, const std::filesystem::path& path) {
    tables.saving->wait_until_free(table_path(path));
}

}  // namespace kzo::engine
