/*
 * Turns each path into its table_path form before touching the shared busy table, so that holds,
 * checks and waits on differently written paths meet on one key.
 */
#include "engine/paths/busy.hpp"

#include "engine/paths/normal_path.hpp"

namespace kzo::engine {

BusyPathHold hold_busy_path(const PathTables& tables, const std::filesystem::path& path) {
    std::filesystem::path key = table_path(path);
    tables.busy->add(key);
    // The hold shares ownership of the table and takes back the one count added above.
    return BusyPathHold(tables.busy, std::move(key));
}

bool is_path_busy(const PathTables& tables, const std::filesystem::path& path) {
    return tables.busy->contains(table_path(path));
}

void wait_while_path_busy(const PathTables& tables, const std::filesystem::path& path) {
    tables.busy->wait_until_free(table_path(path));
}

}  // namespace kzo::engine
