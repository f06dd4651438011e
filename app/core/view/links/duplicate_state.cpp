#include "app/core/view/links/duplicate_state.hpp"

#include <sys/stat.h>

namespace kzo::app {

namespace fs = std::filesystem;

namespace {

bool is_folder(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

bool finished_file_gone(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) return false;
    return is_folder(path.has_parent_path() ? path.parent_path() : fs::path("."));
}

}  // namespace kzo::app
