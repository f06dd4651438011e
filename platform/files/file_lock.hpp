#pragma once
// An exclusive lock on a file, held through an open descriptor for as long as the object lives.

#include <filesystem>
#include <optional>

#include "platform/files/io_error.hpp"

namespace kzo::platform {

// How a lock is taken: shared by many holders or exclusive, waiting for it or failing at once.
enum class LockMode { SharedWait, ExclusiveTry, ExclusiveWait };

class FileLock {
  public:
    FileLock(FileLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();

    // Opens (creating with mode 0600, never truncating) and locks the file without waiting.
    // WouldBlock when another process holds it. After locking, the path must still name the locked
    // file: a lock on a file that was deleted or replaced meanwhile protects nothing, so it is retried.
    static IoResult<FileLock> try_lock(const std::filesystem::path& path);
    // The same in any mode (flock, never fcntl: the lock belongs to the open file, so one process may hold
    // several). Only ExclusiveTry gives WouldBlock; the waiting modes block until the lock is theirs.
    static IoResult<FileLock> lock(const std::filesystem::path& path, LockMode mode);
    // Locks a folder itself (never created here). WouldBlock when another process holds it.
    static IoResult<FileLock> try_lock_directory(const std::filesystem::path& path);

    int fd() const { return fd_; }

  private:
    explicit FileLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

}  // namespace kzo::platform
