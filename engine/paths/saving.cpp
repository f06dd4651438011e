#include "engine/paths/saving.hpp"

#include "engine/paths/normal_path.hpp"

namespace kzo::engine {

namespace {

CountedPaths& saving_table() {
    // Never destroyed: a worker still running at exit gives its hold back after the static destructors.
    static CountedPaths& table = *new CountedPaths;
    return table;
}

}  // namespace

void detail::drop_saving_path(const std::filesystem::path& key) {
    saving_table().drop(key);
}

SavingReservation reserve_saving_path(const std::filesystem::path& path) {
    std::filesystem::path key = table_path(path);
    saving_table().add(key);
    return SavingReservation(std::move(key));
}

void release_reserved_name(SavingReservation& reservation) {
    reservation.release();
}

SavingPathsGuard saving_paths() {
    CountedPaths& table = saving_table();
    return SavingPathsGuard{std::unique_lock(table.mutex), table.counts, table.changed};
}

void wait_while_path_saving(const std::filesystem::path& path) {
    saving_table().wait_until_free(table_path(path));
}

}  // namespace kzo::engine
