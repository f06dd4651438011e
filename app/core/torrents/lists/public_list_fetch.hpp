#pragma once
// The public tracker list's download: fetched with the program's own download task into a temporary file of
// the torrents folder, cut at 262144 bytes, then handed to the one shared cache and saved in
// "public-trackers.json". Every failure keeps the last list and says so in a warning.

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <asio/awaitable.hpp>

#include "app/core/view/torrents.hpp"
#include "engine/request/options.hpp"
#include "platform/runtime/clock.hpp"
#include "torrent/public_list_download.hpp"
#include "torrent/public_trackers.hpp"

namespace kzo::platform {
class Runtime;
}

namespace kzo::app {

using torrent::kPublicListLimit;
// The list used when the setting names none: a plain-text list of public trackers, one address a line.
inline constexpr std::string_view kDefaultPublicListAddress = kBuiltInPublicListAddress;

// The setting's address trimmed, or the default when that leaves nothing.
std::string public_list_address(const std::string& setting);

// The program's one cache; none until its first use reads it from the torrents folder.
struct SharedPublicList {
    std::mutex mutex;
    std::optional<torrent::PublicTrackerCache> cache;
    bool loading = false;  // the first read runs on a worker
};

struct PublicListFetch {
    std::string address;  // as the setting gives it
    std::filesystem::path folder;
    std::shared_ptr<SharedPublicList> list;
    // Set by the caller before the task starts; cleared when it ends, whatever the outcome.
    std::shared_ptr<std::atomic<bool>> busy;
    engine::DownloadOptions options;  // the program's own network options
    // Resolved again before the cache is touched; none ends the task quietly.
    std::function<std::optional<std::filesystem::path>()> torrents_folder;
    const platform::Clock* clock = &platform::default_clock();
};

asio::awaitable<void> fetch_public_trackers(platform::Runtime& runtime, PublicListFetch fetch);

// The pass's part: none while the list is read for the first time or a fetch runs; otherwise, when the
// list is due, the try is noted and saved (on a worker) and the fetch starts. True when it started.
bool refresh_public_list_if_due(platform::Runtime& runtime, PublicListFetch fetch, std::uint64_t now);

using torrent::public_list_temp_path;

}  // namespace kzo::app
