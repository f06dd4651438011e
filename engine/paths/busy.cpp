#include "engine/paths/busy.hpp"

#include "engine/paths/normal_path.hpp"

namespace kzo::engine {

namespace {

CountedPaths& busy_table() {
    // Never destroyed: a worker still running at exit gives its hold back after the static destructors.
    static CountedPaths& table = *new CountedPaths;
    return table;
}

}  // namespace

void detail::drop_busy_path(const std::filesystem::path& key) {
    busy_table().drop(key);
}

BusyPathHold hold_busy_path(const std::filesystem::path& path) {
    std::filesystem::path key = table_path(path);
    busy_table().add(key);
    return BusyPathHold(std::move(key));
}

bool is_path_busy(const std::filesystem::path& path) {
    return busy_table().contains(table_path(path));
}

void wait_while_path_busy(const std::filesystem::path& path) {
    busy_table().wait_until_free(table_path(path));
}

}  // namespace kzo::engine
