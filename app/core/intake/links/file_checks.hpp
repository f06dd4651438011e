#pragma once
// Disk facts that outside answers report without the owning thread ever waiting for the disk: whether
// finished files are still there, and the free space of the default save folder. Blocking tasks on the
// runtime fill the shared records; an answer reports whatever they hold at the time.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "app/core/intake/disk_facts.hpp"
#include "platform/runtime/clock.hpp"

namespace kzo::platform {
class Runtime;
}  // namespace kzo::platform

namespace kzo::app {

struct DownloadFolders;
struct IntakeState;
struct Reach;
struct SettingsDoor;

inline constexpr std::chrono::seconds kPresenceRecheck{4};
inline constexpr std::chrono::seconds kPresenceUnused{60};
inline constexpr std::size_t kPresenceMaxEntries = 2000;
inline constexpr std::chrono::seconds kFreeSpaceEvery{10};

// Blocking: reads each path's metadata, then stores found and checked-now into the entries that are still
// there (an entry dropped meanwhile is not brought back).
void refresh_file_presence(std::vector<std::filesystem::path> paths, PresenceCache& cache,
                           const platform::Clock& clock);

// Blocking: the free bytes of the nearest existing folder at or above `folder`; unknown when none exists
// or the system does not answer.
void refresh_free_space(const std::filesystem::path& folder, FreeSpaceRecord& record);

// Owning thread: the cached presence of each path (none: not known yet), stamping each as used; paths due
// for a check are marked pending and one blocking refresh is started for them.
std::vector<std::optional<bool>> cached_presence(IntakeState& intake, const platform::Clock& clock,
                                                 const std::shared_ptr<platform::Runtime>& runtime,
                                                 const std::vector<std::filesystem::path>& paths);

// Owning thread: what the cache holds for one path (none: not known), without stamping or refreshing it.
std::optional<bool> cached_presence_of(IntakeState& intake, const std::filesystem::path& path);

// Owning thread: the last measured free bytes; starts a new measurement of the General category's folder
// when none was started in the last 10 seconds.
std::optional<std::uint64_t> cached_free_space(IntakeState& intake, const Reach& reach,
                                               const SettingsDoor& settings, const platform::Clock& clock,
                                               const DownloadFolders& folders);

}  // namespace kzo::app
