#pragma once
// Moving and renaming downloads: which downloads may move now, what is asked of the window's file dialog,
// the path each one gets, and the workers that move the files off the owning thread. A finished file keeps
// its old path in the list until its worker reports; an unfinished one points at its new place at once and
// its part files follow, the old copy deleted only once the new one is confirmed.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/commands/command_context.hpp"
#include "app/core/view/list/properties_form.hpp"
#include "model/item.hpp"

namespace kzo::app {

// The notice "Move/Rename" with the reason (a catalogue source text), translated where it is shown.
Notice move_notice(std::string_view reason);

// Moves or renames one download's file to `new_path` (a file already at that name is never replaced: the
// download takes a free variant of it). Refusals go to the notice slot.
// A finished torrent moves through the torrent port; an unfinished download's new place is saved with the
// list before its files move.
void move_rename(const Store& store, TorrentPort& torrents, const Tell& tell, const ListSaving& saving,
                 std::uint64_t id, std::filesystem::path new_path);

// The command on one download: refuses with a notice, or remembers it and asks the face for the save dialog
// "app-move-rename".
void ask_move_rename(const Store& store, const Tell& tell, std::uint64_t id);
// The command on several: asks the face for the folder dialog "app-move-many", opened in the folder of the
// first download that may move.
void ask_move_many(const Store& store, const Tell& tell, std::vector<std::uint64_t> ids);
// The dialogs' answers.
void answer_move_rename(const Store& store, TorrentPort& torrents, const Tell& tell, const ListSaving& saving,
                        std::filesystem::path path);
void answer_move_many(const Store& store, TorrentPort& torrents, const Tell& tell, const ListSaving& saving,
                      const std::filesystem::path& folder);

// The path a download named `name` gets in `folder` in a batch: free in the folder and not handed out in
// this batch yet; it is recorded in `handed_out`.
std::filesystem::path batch_destination(const engine::PathTables& paths, const std::filesystem::path& folder,
                                        std::string_view name, std::set<std::filesystem::path>& handed_out);

// Worker bodies, run on the calling thread. A rename where it works; across file systems a copy that is on
// the disk and as long as the original before the original goes. Never replaces a file.
MoveOutcome move_finished_file(const std::filesystem::path& from, const std::filesystem::path& to);
// Moves the part file and its resume side file (naming the new target) of the download whose target was
// `old_target`, never over a file; a copy across file systems is flushed before the old file goes.
// Success: the new target; failure: the old target with the error, the old files as they were. A missing
// old folder is a failure only when `source_expected` (the download has data there).
MoveOutcome move_part_files(const std::filesystem::path& old_target, const std::filesystem::path& new_target,
                            bool source_expected = true);

// Takes the workers' results: records follow their files, failures are logged and noticed. The ids of the
// downloads whose move settled, in the order their results came.
std::vector<std::uint64_t> poll_move_results(const Store& store, std::optional<Notice>& pending_notice);

}  // namespace kzo::app
