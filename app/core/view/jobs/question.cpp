/*
 * Answers file-system questions with calls that block, on the disk or on a path still being
 * deleted or moved.
 */
#include "app/core/view/jobs/question.hpp"

#include <sys/stat.h>

#include "engine/paths/busy.hpp"
#include "platform/files/io_error.hpp"

namespace kzo::app {

bool folder_exists_answer(const std::filesystem::path& folder) {
    if (folder.empty()) return true;
    struct stat st {};
    // stat follows links, so a link to a folder counts as one; the lstat used for files doesn't.
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool file_exists_answer(const engine::PathTables& paths, const std::filesystem::path& file) {
    // A delete or move at work on the file or its folder answers first.
    engine::wait_while_path_busy(paths, file.parent_path());
    engine::wait_while_path_busy(paths, file);
    struct stat st {};
    return ::lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<FolderNotMade> create_folder_answer(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // The error code decides, because create_directories also returns false when the folder
    // already exists.
    if (!ec) return std::nullopt;
    return FolderNotMade{platform::IoError::from_errno(ec.value())};
}

}  // namespace kzo::app
