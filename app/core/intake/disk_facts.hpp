#pragma once
// The records of the disk facts the outside answers report (links/file_checks.hpp): whether finished files
// are still there, and the free space of the default save folder. Blocking tasks fill them under their locks.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>

namespace kzo::app {

// One file path of the presence cache. `found` is none while it was never checked.
struct PresenceEntry {
    std::chrono::steady_clock::time_point last_use{};
    std::optional<std::chrono::steady_clock::time_point> last_check;
    bool pending = false;
    std::optional<bool> found;
};

struct PresenceCache {
    std::mutex mutex;
    std::map<std::filesystem::path, PresenceEntry> entries;  // paths compared part by part
};

struct FreeSpaceRecord {
    std::mutex mutex;
    std::optional<std::chrono::steady_clock::time_point> last_start;
    bool known = false;
    std::uint64_t free = 0;    // meaningful only when known
    std::uint64_t starts = 0;  // refreshes started so far
};

}  // namespace kzo::app
