/*
 * Sweeps the direct entries of one folder for temporary files, with the cheap name test first and
 * the look at type and age second. All steps share one open folder descriptor. An entry that
 * cannot be examined or removed is skipped, so an error comes back only when the folder cannot be
 * opened for listing.
 */
#include "safesave/leftovers.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "safesave/temp_name.hpp"

namespace kzo::safesave {

namespace fs = std::filesystem;
using platform::IoError;
using platform::IoResult;

namespace {

std::chrono::system_clock::time_point modified_at(const struct stat& st) {
    auto since_epoch = std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec);
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(since_epoch));
}

}  // namespace

IoResult<std::size_t> remove_leftover_temp_files(const fs::path& folder,
                                                 std::chrono::system_clock::time_point now) {
    int dir_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = dir_fd >= 0 ? ::fdopendir(dir_fd) : nullptr;
    if (!dir) {
        // Read before close, which may overwrite errno.
        IoError cause = IoError::from_errno(errno);
        // The descriptor is still ours only because fdopendir failed; after a success closedir
        // closes it too.
        if (dir_fd >= 0) ::close(dir_fd);
        return std::unexpected(cause.with_text("cannot read " + folder.string() + ": " + cause.text));
    }
    std::size_t removed = 0;
    for (;;) {
        errno = 0;
        dirent* entry = ::readdir(dir);
        // A read error ends the listing; what was removed so far stays removed and counted.
        if (!entry) break;
        std::string_view name = entry->d_name;
        if (!is_temp_file_name(name)) continue;
        struct stat st {};
        // Looked at relative to the open folder, so a renamed or replaced folder cannot redirect the removal.
        if (::fstatat(dir_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(st.st_mode)) continue;
        auto modified = modified_at(st);
        // At an age of exactly 60 minutes the difference is not below the limit, so the file goes.
        if (modified > now || now - modified < kLeftoverAge) continue;
        // A file that vanished since the check fails here and is not counted.
        if (::unlinkat(dir_fd, entry->d_name, 0) == 0) ++removed;
    }
    ::closedir(dir);
    return removed;
}

IoResult<std::size_t> remove_leftover_temp_files(const fs::path& folder) {
    return remove_leftover_temp_files(folder, std::chrono::system_clock::now());
}

}  // namespace kzo::safesave
