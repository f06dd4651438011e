#pragma once
// Taking downloads off the list, with or without their files: the commands that decide which downloads
// and whether the user is asked first, and the removal itself. A running download is stopped first and
// leaves once its run has ended; one whose files are being moved is never removed.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "app/core/commands/command_context.hpp"
#include "app/core/commands/deletion.hpp"

namespace kzo::app {

// Remove and RemoveWithFiles on the targets: with files, or with `confirm_delete` on, the question is
// stored instead (a new one replaces a pending one); otherwise the downloads go at once, files kept.
void remove_downloads_command(const Store& store, const model::Settings& settings, const CorePorts& ports,
                              const Tell& tell, std::vector<std::uint64_t> ids, bool with_files);
// Every Complete download, files kept.
void delete_completed(const Store& store, const model::Settings& settings, const CorePorts& ports,
                      const Tell& tell);

// The removal of downloads of which some may run: those are stopped, and the batch leaves the list once
// their runs have ended, at once when none runs. The flag is true from then on.
std::shared_ptr<const bool> remove_after_stopping(const Store& store, const model::Settings& settings,
                                                  const CorePorts& ports, const Tell& tell,
                                                  std::vector<std::uint64_t> ids, bool with_files);
// The batches whose runs have all ended leave the list (a step of every tick).
void finish_stopped_removals(const Store& store, const model::Settings& settings, const CorePorts& ports,
                             const Tell& tell);

// What a removal took off the list, and how many staying downloads it read to keep their files.
struct RemovedDownloads {
    std::vector<std::uint64_t> ids;
    std::size_t others_read = 0;
};

// The whole removal: the jobs naming the ids dropped, the downloads taken off in one pass, the files
// handed to the deleter as one request, the selection repaired. Skipped ids say nothing.
// The settings are read only: nothing under a removal swaps them.
RemovedDownloads remove_list_downloads(const Store& store, const model::Settings& settings,
                                       const CorePorts& ports, const Tell& tell,
                                       const std::vector<std::uint64_t>& ids, bool with_files);

struct TakenOff {
    std::vector<std::uint64_t> ids;  // in the order asked
    std::vector<DeleteEntry> entries;
    std::size_t others_read = 0;
};

// The downloads off the list, their queues, their selection, as one change: each staying download is read
// once, and only when files go; the entries for the deleter of those whose files go. A missing, running or
// moving download, or a torrent other work holds, stays.
TakenOff take_downloads_off_list(const Store& store, const model::Settings& settings, const CorePorts& ports,
                                 std::span<const std::uint64_t> ids, bool with_files);
// One download so.
std::optional<DeleteEntry> take_download_off_list(const Store& store, const model::Settings& settings,
                                                  const CorePorts& ports, std::uint64_t id, bool with_files);

// The duplicate check's replacement: the old download leaves the list and its files go to the deleter,
// every file another download of the list owns kept. `with_companions`: the files its runs recorded go too.
// A missing, running or moving download is left alone.
void replace_existing_download(const Store& store, const model::Settings& settings, const CorePorts& ports,
                               const Tell& tell, std::uint64_t id, bool with_companions);

// The ids the list shows now, in display order.
std::vector<std::uint64_t> shown_ids(CoreViews& views);

// After a removal emptied the selection: the nearest still-shown row below the first vanished one, else
// above it, becomes the selection.
void repair_selection(Selection& selection, const std::vector<std::uint64_t>& before,
                      const std::vector<std::uint64_t>& after);

}  // namespace kzo::app
