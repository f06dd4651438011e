/*
 * Takes, hands over and releases a lock file named after a stem; the object that still holds the
 * lock removes the file.
 */
#include "tools/runs/stem_lock.hpp"

#include <unistd.h>

#include <string>

namespace kzo::tools {

namespace fs = std::filesystem;

StemLock::StemLock(fs::path path, platform::FileLock lock) : path_(std::move(path)), lock_(std::move(lock)) {}

StemLock::StemLock(StemLock&& other) noexcept : path_(std::move(other.path_)), lock_(std::move(other.lock_)) {
    // A moved-from optional stays engaged, so without this the source's destructor would unlink
    // the file its new owner holds.
    other.lock_.reset();
}

StemLock::~StemLock() {
    if (!lock_) return;
    ::unlink(path_.c_str());
    lock_.reset();
}

platform::IoResult<StemLock> StemLock::try_take(const fs::path& folder, std::string_view stem) {
    fs::path path = folder / (std::string(stem) + std::string(kStemLockSuffix));
    auto lock = platform::FileLock::try_lock(path);
    if (!lock) return std::unexpected(std::move(lock.error()));
    return StemLock(std::move(path), std::move(*lock));
}

}  // namespace kzo::tools
