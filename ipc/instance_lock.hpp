#pragma once
// At most one main program owns a data folder: it holds an exclusive lock on "instance.lock" for its run.

#include <filesystem>
#include <optional>

#include "platform/files/file_lock.hpp"

namespace kzo::ipc {

inline constexpr const char* kInstanceLockName = "instance.lock";

// Held for the life of the owner; the end of the process (also by a crash) releases it.
struct InstanceLock {
    // The folder itself is locked as well: deleting or replacing instance.lock while the owner runs must
    // not let a second instance take a fresh file.
    std::optional<platform::FileLock> folder;
    platform::FileLock file;
};

// The lock on data_folder()/instance.lock, or none: no data folder, a folder that cannot be made, or
// another process holds it. Never waits.
std::optional<InstanceLock> lock_data_folder();
// The same for a given folder (created with its missing parents, 0700).
std::optional<InstanceLock> lock_folder(const std::filesystem::path& folder);
// The same with why it failed: the kind WouldBlock when another process holds the lock, else the error of
// making the folder or opening the lock file (a folder that can't be written).
platform::IoResult<InstanceLock> claim_folder(const std::filesystem::path& folder);

}  // namespace kzo::ipc
