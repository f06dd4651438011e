#include "engine/paths/busy.hpp"

#include "engine/paths/normal_path.hpp"

namespace kzo::engine {

namespace {

// Process-wide: every delete and move of the process works on the same disk.
const std::shared_ptr<CountedPaths>& busy_table() {
    static const std::shared_ptr<CountedPaths> table = std::make_shared<CountedPaths>();
    return table;
}

}  // namespace

BusyPathHold hold_busy_path(const std::filesystem::path& path) {
    std::filesystem::path key = table_path(path);
    busy_table()->add(key);
    return BusyPathHold(busy_table(), std::move(key));
}

bool is_path_busy(const std::filesystem::path& path) {
    return busy_table()->contains(table_path(path));
}

void wait_while_path_busy(const std::filesystem::path& path) {
    busy_table()->wait_until_free(table_path(path));
}

}  // namespace kzo::engine
