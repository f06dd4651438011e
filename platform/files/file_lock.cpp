/*
 * Takes flock locks and returns them as an object that owns the open descriptor, so closing the
 * descriptor is what gives the lock up. File locks go through an open, lock and compare loop that
 * starts over when the path no longer names the locked file. Folder locks make a single attempt
 * without that comparison.
 */
#include "platform/files/file_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

#include "platform/files/regular_file.hpp"

namespace kzo::platform {

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this != &other) {
        // The lock held so far is given up before the other one is taken over.
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        // Otherwise both destructors would close the same number, which might by then belong to
        // another file.
        other.fd_ = -1;
    }
    return *this;
}

FileLock::~FileLock() {
    if (fd_ >= 0) ::close(fd_);
}

IoResult<FileLock> FileLock::try_lock(const std::filesystem::path& path) {
    return lock(path, LockMode::ExclusiveTry);
}

namespace {
int flock_operation(LockMode mode) {
    switch (mode) {
        case LockMode::SharedWait:
            return LOCK_SH;
        case LockMode::ExclusiveTry:
            return LOCK_EX | LOCK_NB;
        case LockMode::ExclusiveWait:
            return LOCK_EX;
    }
    // Reached only by a value outside the enum, which then fails at once rather than waits.
    return LOCK_EX | LOCK_NB;
}

// A signal can interrupt a waiting flock; that is no failure, so the wait starts again.
int flock_retrying(int fd, int operation) {
    int rc = 0;
    do {
        rc = ::flock(fd, operation);
    } while (rc != 0 && errno == EINTR);
    return rc;
}
}  // namespace

IoResult<FileLock> FileLock::lock(const std::filesystem::path& path, LockMode mode) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        auto opened = open_own_file(path, O_RDWR | O_CREAT, 0600);
        if (!opened) return std::unexpected(opened.error());
        const int fd = *opened;
        if (flock_retrying(fd, flock_operation(mode)) != 0) {
            // Saved first, as close may overwrite errno.
            int err = errno;
            ::close(fd);
            if (err == EWOULDBLOCK)
                return std::unexpected(
                    IoError::because(IoErrorKind::WouldBlock, "the file is locked by another process"));
            return std::unexpected(IoError::from_errno(err));
        }
        struct stat held {};
        struct stat named {};
        // Say this call waits on inode 10 while the holder deletes the file and another process
        // creates it anew as inode 11. The lock gained on 10 would keep nobody off 11, so the
        // numbers differ and the loop opens again.
        if (::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino)
            return FileLock(fd);
        // The file was removed or replaced between open and lock: lock the new one instead.
        ::close(fd);
    }
    return std::unexpected(IoError::because(IoErrorKind::Other, "the lock file keeps being replaced"));
}

IoResult<FileLock> FileLock::try_lock_directory(const std::filesystem::path& path) {
    // Reading is enough for flock, and O_DIRECTORY makes the open fail on anything but a folder.
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return last_os_error();
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK)
            return std::unexpected(
                IoError::because(IoErrorKind::WouldBlock, "the folder is locked by another process"));
        return std::unexpected(IoError::from_errno(err));
    }
    return FileLock(fd);
}

}  // namespace kzo::platform
