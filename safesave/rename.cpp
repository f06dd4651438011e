/*
 * Moves files into place or out of the way, with errors handed back as values. rename_with_retry
 * replaces its target, while move_aside and copy_aside try numbered names until one is free and
 * leave what they find there alone. The renames do not flush the folder, so a caller that needs
 * them to last through a power cut calls sync_directory afterwards.
 */
#include "safesave/rename.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "platform/files/fs_helpers.hpp"

namespace kzo::safesave {

namespace fs = std::filesystem;

namespace {

IoResult<void> plain_rename(const fs::path& from, const fs::path& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) return platform::last_os_error();
    return {};
}

}  // namespace

// A lasting refusal of permission looks the same as a brief lock, so it too is retried to the end
// before it is reported.
bool is_locked_error(const IoError& error) {
    return error.kind == platform::IoErrorKind::PermissionDenied || error.os_code == EBUSY ||
           error.os_code == ETXTBSY;
}

IoResult<void> rename_with_retry(const fs::path& from, const fs::path& to, const RenameSteps& steps) {
    IoResult<void> result;
    for (int attempt = 1;; ++attempt) {
        result = steps.rename ? steps.rename(from, to) : plain_rename(from, to);
        // The attempt limit is tested before the wait is looked up: attempt 7 uses the last wait,
        // index 6, and attempt 8 returns here instead of reading past the array.
        if (result || attempt == kRenameAttempts || !is_locked_error(result.error())) return result;
        auto wait = kRenameWaits[static_cast<std::size_t>(attempt - 1)];
        if (steps.wait)
            steps.wait(wait);
        else
            std::this_thread::sleep_for(wait);
    }
}

IoResult<fs::path> move_aside(const fs::path& from, const std::function<fs::path(int attempt)>& name_for,
                              int attempts) {
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        fs::path target = name_for(attempt);
        // The rename itself is the test for a free name, which leaves no gap between a check and
        // the move.
        auto moved = rename_no_replace(from, target);
        if (moved) return target;
        if (moved.error().kind != platform::IoErrorKind::AlreadyExists) return std::unexpected(moved.error());
    }
    return std::unexpected(IoError::because(platform::IoErrorKind::AlreadyExists,
                                            "no free name to keep {path} under", {{"path", from.string()}}));
}

IoResult<fs::path> copy_aside(std::string_view bytes, const std::function<fs::path(int attempt)>& name_for,
                              int attempts) {
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        fs::path target = name_for(attempt);
        // O_EXCL makes the check and the creation one step, and even a dangling link at the name
        // counts as taken.
        const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) return platform::last_os_error();
        auto written = platform::write_all(fd, bytes);
        // The error is captured before close can change errno.
        if (written && ::fdatasync(fd) != 0) written = platform::last_os_error();
        ::close(fd);
        // A partial copy is removed so that it cannot pass for a complete one.
        if (!written) {
            ::unlink(target.c_str());
            return std::unexpected(written.error());
        }
        (void)sync_directory(target.parent_path());
        return target;
    }
    // No source path is known here, so the message names the first candidate.
    return std::unexpected(IoError::because(platform::IoErrorKind::AlreadyExists,
                                            "no free name to keep {path} under",
                                            {{"path", name_for(1).string()}}));
}

IoResult<void> rename_no_replace(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
    // Kept because lstat below may overwrite errno, and a folder must report this first error.
    int err = errno;
    if (err != EINVAL && err != ENOSYS) return std::unexpected(IoError::from_errno(err));
    // A file system without the flag: a hard link cannot replace either, and then the old name goes.
    // Folders cannot be linked, and EINVAL may also be a real refusal (a folder into itself).
    struct stat st {};
    if (::lstat(from.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return std::unexpected(IoError::from_errno(err));
    if (::link(from.c_str(), to.c_str()) != 0) return platform::last_os_error();
    // Until this succeeds the file has both names; if it fails, the new name is withdrawn and the
    // old one stays.
    if (::unlink(from.c_str()) != 0) {
        int unlink_err = errno;
        ::unlink(to.c_str());
        return std::unexpected(IoError::from_errno(unlink_err));
    }
    return {};
}

IoResult<void> sync_directory(const fs::path& folder) {
    // The parent of a bare name such as "a.txt" is empty, which stands for the current folder.
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return platform::last_os_error();
    int rc = ::fsync(fd);
    int err = errno;
    ::close(fd);
    if (rc != 0) return std::unexpected(IoError::from_errno(err));
    return {};
}

}  // namespace kzo::safesave
