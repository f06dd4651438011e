#pragma once
// The table of paths that downloads (and rewrite jobs) are writing, with a hold count each
// (PathTables::saving).

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "engine/paths/path_hold.hpp"
#include "engine/paths/path_tables.hpp"

namespace kzo::engine {

// One hold on a path a download (or a rewrite) is saving to; released by release_reserved_name or the
// destructor.
class SavingReservation : public PathHold<CountedPaths, &drop_counted_path> {
  private:
    friend SavingReservation reserve_saving_path(const PathTables& tables, const std::filesystem::path& path);
    SavingReservation(std::shared_ptr<CountedPaths> table, std::filesystem::path path)
        : PathHold(std::move(table), std::move(path)) {}
};

// Adds one hold on the path.
SavingReservation reserve_saving_path(const PathTables& tables, const std::filesystem::path& path);
// Lowers the path's count, removes it at 0 and wakes the waiters. A released reservation does nothing.
void release_reserved_name(SavingReservation& reservation);

// The table under its lock, for shutdown: it sums the counts and waits on `changed`
// (`guard.changed.wait(guard.lock, ...)`). Paths are stored normalised (table_path).
struct SavingPathsGuard {
    std::unique_lock<std::mutex> lock;
    const std::map<std::filesystem::path, std::uint64_t>& paths;
    std::condition_variable& changed;
};
SavingPathsGuard saving_paths(const PathTables& tables);

// Blocks the calling thread, with no time limit, until the path has no hold. Never call it on a runtime
// worker.
void wait_while_path_saving(const PathTables& tables, const std::filesystem::path& path);

}  // namespace kzo::engine
