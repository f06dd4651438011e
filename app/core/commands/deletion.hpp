#pragma once
// Deleting the files of downloads taken off the list. The owning thread only describes each download's
// files; the disk is touched on the deleter's thread, and only the files the program knows it wrote for that
// download go: its finished file, its part and side files, and the files its runs recorded. A file that
// merely shares the name's beginning is never touched.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "app/core/commands/command_context.hpp"
#include "app/core/commands/download_places.hpp"
#include "app/core/jobs/deleter.hpp"
#include "app/core/ports/service_callbacks.hpp"
#include "engine/paths/busy.hpp"
#include "engine/paths/claims.hpp"
#include "model/item.hpp"

namespace kzo::app {

struct DeleteEntry {
    std::string file_name;
    std::filesystem::path dest;
    bool complete = false;  // the finished file at `dest` is the download's own and goes too
    std::vector<std::filesystem::path> recorded;  // what its runs wrote beside it
    std::vector<std::filesystem::path> keep;      // files other downloads own
    std::optional<engine::NameClaim> claim;       // no new download writes `dest` while the deletion waits
    // Where the name is claimed again when another download held it as the entry was made.
    std::optional<engine::PathTables> tables;
    std::optional<engine::BusyPathHold> busy;  // a restarted run of the same download waits on it
    // An assistant's download: a file goes only while its folder lies inside these (links resolved then).
    std::optional<std::vector<std::filesystem::path>> roots;
    // Why the add's checks refuse the download's place (read so from the data folder), worded: nothing of
    // it goes.
    std::optional<std::string> refused;
};

// Claims the destination's name in `paths` at once (none when another holder has it). Recorded files are
// those of `written_files` and a video's parts and chapter files that lie inside the destination's folder.
// With the object's download folders, the entry is held to the add's checks (download_places.hpp).
DeleteEntry new_delete_entry(const engine::PathTables& paths, const model::Item& item,
                             const std::optional<DownloadFolders>& folders = std::nullopt,
                             const model::Settings* settings = nullptr);

// The files some downloads own (their destinations, part and side files and recorded files), read in one
// pass over them, so that each deletion of a batch asks about its own files at once and no download is
// read again for the next.
class OwnedFiles {
  public:
    // The files of each download of `items` for which `counted` holds.
    OwnedFiles(std::span<const model::Item> items, const std::function<bool(const model::Item&)>& counted);

    bool owns(const std::filesystem::path& path) const;
    // How many downloads were read.
    std::size_t downloads() const { return downloads_; }
    // The entry's files that these downloads own: the ones it keeps.
    std::vector<std::filesystem::path> kept_of(const DeleteEntry& entry) const;
    // Those at `file` or inside `folder`, told apart as a torrent's removal does (ASCII letters folded).
    std::vector<std::filesystem::path> inside(const std::filesystem::path& folder,
                                              const std::filesystem::path& file) const;

  private:
    std::unordered_set<std::string> exact_;  // each path's normal form
    // The folded forms in order, with their paths: made at the first call of `inside`.
    mutable std::optional<std::vector<std::pair<std::string, std::filesystem::path>>> folded_;
    std::size_t downloads_ = 0;
};

// The entry's files that another download of `items` than `id` owns.
std::vector<std::filesystem::path> kept_for_others(const DeleteEntry& entry,
                                                   std::span<const model::Item> items, std::uint64_t id);

// The paths an entry removes, in order, without repeats and without `keep`.
std::vector<std::filesystem::path> entry_files(const DeleteEntry& entry);

using RemoveFile = std::function<std::optional<platform::IoError>(const FileToRemove&)>;

// Removes the entries' files with `remove` (missing files and folders are passed over); the failures. An
// entry's folder is opened once and its files go through it: one held to roots is checked and opened
// without a link on the way (engine/paths/inside.hpp), so a link swapped in later reaches nothing outside.
// Each entry waits until no download saves to its place; one without its name's claim then takes it, trying
// for 2 seconds; when another download keeps the name, nothing of the entry goes. Each entry's name claim,
// then its busy hold, is released once it is done. Runs on any thread.
std::vector<DeletionFailure> run_delete_request(std::vector<DeleteEntry>& entries, const RemoveFile& remove);

// Hands the entries, as one request, to the deleter's thread, behind the requests before it; never waits
// for it (unless the deleter has no thread: then it runs here). An empty list is dropped. The deleter's
// count is up until the request is done; failures reach the services' `report_deletion_failures`, through
// the system port the request holds, and a request whose work threw tells each download's files as not
// deleted.
void request_file_delete(const Store& store, const std::shared_ptr<SystemPort>& system, const Tell& tell,
                         std::vector<DeleteEntry> entries);

// How long an entry tries to claim the name another download holds, and how often.
inline constexpr std::chrono::milliseconds kDeleteClaimPatience{2000};
inline constexpr std::chrono::milliseconds kDeleteClaimRetry{50};

}  // namespace kzo::app
