#include "app/core/intake/links/file_checks.hpp"

#include <system_error>
#include <utility>

#include "app/core/intake/intake_context.hpp"
#include "app/core/view/categories/categories.hpp"
#include "engine/part/free_space.hpp"
#include "platform/runtime/log.hpp"
#include "platform/runtime/runtime.hpp"

namespace kzo::app {

namespace fs = std::filesystem;

namespace {

asio::awaitable<void> presence_task(platform::Runtime& runtime, std::vector<fs::path> paths,
                                    std::shared_ptr<PresenceCache> cache, const platform::Clock* clock) {
    auto work = [paths = std::move(paths), cache, clock]() mutable {
        refresh_file_presence(std::move(paths), *cache, *clock);
    };
    co_await runtime.blocking(std::move(work));
}

asio::awaitable<void> free_space_task(platform::Runtime& runtime, fs::path folder,
                                      std::shared_ptr<FreeSpaceRecord> record) {
    auto work = [folder = std::move(folder), record] { refresh_free_space(folder, *record); };
    co_await runtime.blocking(std::move(work));
}

}  // namespace

void refresh_file_presence(std::vector<fs::path> paths, PresenceCache& cache, const platform::Clock& clock) {
    std::vector<bool> present;
    present.reserve(paths.size());
    for (const fs::path& path : paths) {
        std::error_code ec;
        (void)fs::status(path, ec);
        present.push_back(!ec);
    }
    // The disk is read before the lock is taken; the stamp is the time the answers were known.
    const auto now = clock.steady_now();
    std::lock_guard lock(cache.mutex);
    for (std::size_t i = 0; i < paths.size(); ++i) {
        auto entry = cache.entries.find(paths[i]);
        if (entry == cache.entries.end()) continue;
        entry->second.last_check = now;
        entry->second.pending = false;
        entry->second.found = present[i];
    }
}

void refresh_free_space(const fs::path& folder, FreeSpaceRecord& record) {
    // check_free_space walks up to the nearest existing folder itself.
    std::optional<engine::FreeSpace> space = engine::check_free_space(folder);
    std::lock_guard lock(record.mutex);
    record.known = space.has_value();
    record.free = space ? space->free : 0;
}

std::vector<std::optional<bool>> cached_presence(IntakeState& intake, const platform::Clock& clock,
                                                 const std::shared_ptr<platform::Runtime>& runtime,
                                                 const std::vector<fs::path>& paths) {
    std::vector<std::optional<bool>> out;
    out.reserve(paths.size());
    std::vector<fs::path> due;
    const auto now = clock.steady_now();
    {
        PresenceCache& cache = *intake.presence;
        std::lock_guard lock(cache.mutex);
        if (cache.entries.size() > kPresenceMaxEntries)
            std::erase_if(cache.entries,
                          [&](const auto& entry) { return now - entry.second.last_use >= kPresenceUnused; });
        for (const fs::path& path : paths) {
            PresenceEntry& entry = cache.entries[path];
            entry.last_use = now;
            if (!entry.pending && (!entry.last_check || now - *entry.last_check >= kPresenceRecheck)) {
                entry.pending = true;
                due.push_back(path);
            }
            out.push_back(entry.found);
        }
    }
    if (!due.empty() && runtime)
        runtime->spawn(presence_task(*runtime, std::move(due), intake.presence, &clock));
    return out;
}

std::optional<bool> cached_presence_of(IntakeState& intake, const fs::path& path) {
    PresenceCache& cache = *intake.presence;
    std::lock_guard lock(cache.mutex);
    auto entry = cache.entries.find(path);
    return entry == cache.entries.end() ? std::nullopt : entry->second.found;
}

std::optional<std::uint64_t> cached_free_space(IntakeState& intake, const Reach& reach,
                                               const SettingsDoor& settings, const platform::Clock& clock,
                                               const DownloadFolders& folders) {
    FreeSpaceRecord& record = *intake.free_space;
    std::optional<std::uint64_t> known;
    bool start = false;
    {
        std::lock_guard lock(record.mutex);
        if (record.known) known = record.free;
        const auto now = clock.steady_now();
        if (!record.last_start || now - *record.last_start >= kFreeSpaceEvery) {
            record.last_start = now;
            ++record.starts;
            start = true;
        }
    }
    if (start && reach.runtime) {
        fs::path folder =
            category_folder(settings.now(), model::CategoryKind{}, folders.default_download_folder);
        if (folders.downloads_folder_override) folder = fs::path(*folders.downloads_folder_override);
        reach.runtime->spawn(free_space_task(*reach.runtime, std::move(folder), intake.free_space));
    }
    return known;
}

}  // namespace kzo::app
