#pragma once
// What the browser panel's answers take from the automation answers: the row of one download, the cached
// presence of finished files, and the actions on downloads by id. Each is a hook the application installs;
// an empty hook has a plain stand-in (below) so the panel answers on its own.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/model/item.hpp"
#include "ipc/answers.hpp"

namespace kzo::app {

struct AppCore;

// The answer row of a list download; `exists` is the caller's presence answer for a finished file.
using RowBuilder = std::function<ipc::DownloadInfo(const model::Item&, bool from_remote, std::optional<bool> exists)>;

// Looks each finished file up in the presence cache, stamps it as used and starts a refresh of the paths
// that are due; the answer carries, per path in order, the cached found flag (none: not known yet).
// Never waits for the disk.
using PresenceNote = std::function<std::vector<std::optional<bool>>(const std::vector<std::filesystem::path>&)>;

// Whether the cache says the file is there (none: not known, or not in the cache). Never waits for the disk.
using PresenceOf = std::function<std::optional<bool>(const std::filesystem::path&)>;

// What an action on downloads by id did: the ids done in order, and the skipped ones with their reason.
struct PanelActionOutcome {
    std::vector<std::uint64_t> done;
    std::vector<std::pair<std::uint64_t, std::string>> skipped;  // id, reason text
    bool operator==(const PanelActionOutcome&) const = default;
};
// "pause", "start", "remove" or "delete" on the ids; an error answer when the action is not known.
using DownloadAction = std::function<std::expected<PanelActionOutcome, ipc::ErrorAnswer>(
    AppCore&, std::string_view action, const std::vector<std::uint64_t>& ids)>;

// The stand-in row: the full view of the item with its current rate while it runs.
ipc::DownloadInfo plain_download_row(const AppCore& core, const model::Item& item, bool from_remote,
                                     std::optional<bool> exists);

// The current rate of a running download in bytes per second; 0 when nothing runs for it.
double current_rate(const AppCore& core, std::uint64_t id);

}  // namespace kzo::app
