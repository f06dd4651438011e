#pragma once
// The set of paths that a delete or a move is working on (PathTables::busy).

#include <filesystem>
#include <memory>
#include <utility>

#include "engine/paths/path_hold.hpp"
#include "engine/paths/path_tables.hpp"

namespace kzo::engine {

// One delete's or move's hold on a path; the destructor or release() gives it back and wakes the waiters.
class BusyPathHold : public PathHold<CountedPaths, &drop_counted_path> {
  private:
    friend BusyPathHold hold_busy_path(const PathTables& tables, const std::filesystem::path& path);
    BusyPathHold(std::shared_ptr<CountedPaths> table, std::filesystem::path path)
        : PathHold(std::move(table), std::move(path)) {}
};

// Holds may overlap: a path stays busy until its last hold is released.
BusyPathHold hold_busy_path(const PathTables& tables, const std::filesystem::path& path);
bool is_path_busy(const PathTables& tables, const std::filesystem::path& path);
// Blocks the calling thread until no delete or move holds the path (compared after normalising). Never
// call it on a runtime worker.
void wait_while_path_busy(const PathTables& tables, const std::filesystem::path& path);

}  // namespace kzo::engine
