#pragma once
// "<stem>.kzo.lock" in a video run's folder, locked while a run writes its files under the stem. A console
// run that finds a stopped run's files takes the stem over only when no other process holds this lock; the
// kernel lets go of it when its holder dies, so a killed run leaves the stem free.

#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/files/file_lock.hpp"

namespace kzo::tools {

inline constexpr std::string_view kStemLockSuffix = ".kzo.lock";

class StemLock {
  public:
    // WouldBlock while another process holds it.
    static platform::IoResult<StemLock> try_take(const std::filesystem::path& folder, std::string_view stem);

    StemLock(StemLock&& other) noexcept;
    StemLock& operator=(StemLock&&) = delete;
    StemLock(const StemLock&) = delete;
    StemLock& operator=(const StemLock&) = delete;
    // Removes the file, then lets go: a taker that opened it meanwhile finds it gone and locks its own.
    ~StemLock();

  private:
    StemLock(std::filesystem::path path, platform::FileLock lock);
    std::filesystem::path path_;
    std::optional<platform::FileLock> lock_;
};

}  // namespace kzo::tools
