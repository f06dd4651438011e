/*
 * Answers from the file system whether a folder or a regular file exists, and makes a folder, with
 * the error's text as the answer on failure.
 */
#include "app/core/question.hpp"

#include <sys/stat.h>

#include "platform/io_error.hpp"

namespace kzo::app {

bool folder_exists_answer(const std::filesystem::path& folder) {
    if (folder.empty()) return true;
    struct stat st {};
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool file_exists_answer(const std::filesystem::path& file) {
    struct stat st {};
    // lstat doesn't follow links, so a symbolic link to a file answers false.
    return ::lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<std::string> create_folder_answer(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (!ec) return std::nullopt;
    return platform::IoError::from_errno(ec.value()).text;
}

}  // namespace kzo::app
