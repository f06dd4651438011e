#include "ipc/instance_lock.hpp"

#include <unistd.h>

#include "ipc/data_folder.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/log.hpp"

namespace kzo::ipc {

platform::IoResult<InstanceLock> claim_folder(const std::filesystem::path& folder) {
    if (auto made = platform::create_private_folder(folder); !made) return std::unexpected(made.error());
    std::optional<platform::FileLock> folder_lock;
    auto locked = platform::FileLock::try_lock_directory(platform::folder_or_current(folder));
    if (locked) {
        folder_lock = std::move(*locked);
    } else if (locked.error().kind == platform::IoErrorKind::WouldBlock) {
        return std::unexpected(locked.error());
    }
    // Other failures (a file system without folder locks) leave the file lock alone in charge.
    const std::filesystem::path name = folder / kInstanceLockName;
    auto file = platform::FileLock::try_lock(name);
    if (!file && file.error().kind == platform::IoErrorKind::InvalidInput) {
        // A link or a special file at the name is no lock anyone holds: a lock file of its own replaces it.
        log::warn("kzo_ipc::lock",
                  "instance lock: " + name.string() + ": " + file.error().text + "; replaced");
        if (::unlink(name.c_str()) == 0) file = platform::FileLock::try_lock(name);
    }
    if (!file) {
        if (file.error().kind != platform::IoErrorKind::WouldBlock)
            log::warn("kzo_ipc::lock", "instance lock: " + name.string() + ": " + file.error().text);
        return std::unexpected(file.error());
    }
    return InstanceLock{std::move(folder_lock), std::move(*file)};
}

std::optional<InstanceLock> lock_folder(const std::filesystem::path& folder) {
    auto claimed = claim_folder(folder);
    if (!claimed) return std::nullopt;
    return std::move(*claimed);
}

std::optional<InstanceLock> lock_data_folder() {
    auto folder = data_folder();
    if (!folder) return std::nullopt;
    return lock_folder(*folder);
}

}  // namespace kzo::ipc
