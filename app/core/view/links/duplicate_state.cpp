/*
 * Counts a file as gone only if `stat` fails while its folder still exists; a missing folder
 * proves nothing.
 */
#include "app/core/view/links/duplicate_state.hpp"

#include <sys/stat.h>

#include "platform/files/fs_helpers.hpp"

namespace kzo::app {

namespace fs = std::filesystem;

bool finished_file_gone(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) return false;
    return platform::is_folder(path.has_parent_path() ? path.parent_path() : fs::path("."));
}

}  // namespace kzo::app
