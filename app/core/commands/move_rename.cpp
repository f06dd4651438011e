/*
 * Moves downloads to a new name or folder, both finished files and the part files of unfinished
 * ones. move_rename checks what stands in the way, claims a free name and hands the file work to a
 * worker thread or, for a finished torrent, to the torrent services. Each outcome returns over a
 * channel kept in move_results, and poll_move_results writes it into the list, so workers touch
 * files and not the list. An unfinished download goes in another order: its entry names the new
 * place and is saved before a file moves, and move_from keeps the old place until the outcome is
 * taken.
 */
#include "app/core/commands/move_rename.hpp"

#include <chrono>
#include <memory>
#include <system_error>
#include <utility>

#include "app/core/commands/redownload.hpp"
#include "app/core/jobs/disk_workers.hpp"
#include "app/core/jobs/worker_start.hpp"
#include "app/core/view/list/event_log.hpp"
#include "engine/naming/file_name.hpp"
#include "engine/naming/fit.hpp"
#include "engine/naming/suffixes.hpp"
#include "engine/part/resume_state.hpp"
#include "engine/paths/busy.hpp"
#include "engine/paths/claims.hpp"
#include "engine/paths/saving.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/log.hpp"
#include "safesave/rename.hpp"

namespace kzo::app {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kLogTarget = "kzo_app::app";
constexpr std::string_view kTitle = "Move/Rename";
// A saved list that is slow to write still must not hold a part-file move for ever.
constexpr auto kSaveWait = std::chrono::seconds(120);

// There is room for one notice, so a newer one replaces one still waiting to be shown.
void set_notice(std::optional<Notice>& pending_notice, NoticeText text) {
    pending_notice = Notice{std::string(kTitle), std::move(text)};
}

// This helper and the two after it share one return type, which lets move_one choose between two
// of them in a single conditional expression.
std::unexpected<MoveFailure> refused(MoveRefusal::Kind kind) {
    return std::unexpected<MoveFailure>(MoveRefusal{kind});
}

std::unexpected<MoveFailure> said(std::string text) {
    return std::unexpected<MoveFailure>(MoveWords{std::move(text)});
}

std::unexpected<MoveFailure> failed_with(platform::IoError error) {
    return std::unexpected<MoveFailure>(FileError{std::move(error)});
}

// One file to its new place: a rename, or across file systems a confirmed copy and then the original goes.
std::expected<void, MoveFailure> move_one(const fs::path& from, const fs::path& to) {
    // The rename never replaces a file, so a name that was taken after the caller's check still
    // ends in NameTaken and not in a lost file.
    auto renamed = safesave::rename_no_replace(from, to);
    if (renamed) return {};
    if (renamed.error().kind == platform::IoErrorKind::AlreadyExists)
        return refused(MoveRefusal::Kind::NameTaken);
    // Copying helps only against a move between file systems; other errors are reported as they
    // came.
    if (renamed.error().kind != platform::IoErrorKind::CrossesDevices) return failed_with(renamed.error());
    // Only a file is copied across: a folder half copied would be neither here nor there.
    std::error_code ec;
    // symlink_status looks at the link itself, so a link to a folder is not taken for a folder
    // here.
    if (fs::is_directory(fs::symlink_status(from, ec))) return refused(MoveRefusal::Kind::FolderToOtherDrive);
    const auto size = platform::regular_file_size(from);
    if (!size) return refused(MoveRefusal::Kind::Gone);
    if (auto short_of = free_space_shortfall(to, *size)) return std::unexpected(*short_of);
    // Asked again because the rename failed for crossing devices, which does not tell whether the
    // name is free.
    if (platform::path_present(to)) return refused(MoveRefusal::Kind::NameTaken);
    auto copied = durable_copy(from, to);
    // The copy counts only when its length equals the size read before it: with 1000 bytes
    // expected and 999 at the target, the copy is removed and the answer is CopyShort.
    if (!copied || platform::regular_file_size(to) != size) {
        // Only our own unfinished copy goes; the original stays the download.
        platform::remove_quietly(to);
        return copied ? refused(MoveRefusal::Kind::CopyShort) : failed_with(copied.error());
    }
    // remove gives false without an error when the original is already gone. That counts as moved,
    // since the copy is complete by then.
    if (!fs::remove(from, ec) && ec) {
        // Never two copies: the download stays whole where it was.
        platform::remove_quietly(to);
        return said(ec.message());
    }
    return {};
}

// Starts a move worker whose outcome the tick takes.
void start_move_worker(const Store& store, const Tell& tell, std::uint64_t id,
                       std::function<MoveOutcome()> body, const std::optional<fs::path>& undo_to) {
    auto [sender, receiver] = platform::make_channel<MoveOutcome>();
    // Taken by value, since the thread can outlive the `tell` it came from.
    Repaint wake = tell.repaint_fn();
    auto started = start_named_thread(store.jobs.workers, "move",
                                      [sender = std::move(sender), body = std::move(body), wake] {
                                          // The outcome is sent before the wake-up, so the repaint
                                          // that follows can find it in the channel.
                                          sender.send(body());
                                          if (wake) wake();
                                      });
    if (started) {
        store.commands.move_results.push_back(PendingMove{id, std::move(receiver)});
        return;
    }
    log::warn(kLogTarget,
              "move: no thread to run it on: " + platform::thread_start_failure_text(started.error()));
    // No worker will report back, so the entry is settled here. Only an unfinished download passes
    // undo_to, because its entry already names the new place; a finished one still has its old
    // path.
    store.list.edit(id, [&](model::Item& item) {
        if (undo_to) {
            set_download_path(item, *undo_to);
            item.move_from.reset();
        }
        add_log_line(item, i18n::translate("The file could not be moved"), *store.clock);
    });
    set_notice(tell.pending_notice, could_not_move(started.error()));
}

// A finished torrent moves through the torrent services, which take it out of the session first.
bool move_torrent(CommandState& commands, TorrentPort& torrents, const Tell& tell, std::uint64_t id,
                  const fs::path& from, const fs::path& target,
                  std::shared_ptr<std::optional<engine::NameClaim>> claim) {
    auto [sender, receiver] = platform::make_channel<MoveOutcome>();
    Repaint wake = tell.repaint_fn();
    // Does the file work when the torrent services call it, while `done` below carries the result
    // back to the list.
    auto move = [from, target, claim]() -> MovedFiles {
        MoveOutcome outcome = move_finished_file(from, target);
        // The name claim ends as soon as the move is over, whether it worked or not, rather than
        // when the last copy of this closure goes.
        claim->reset();
        if (outcome.error) return std::unexpected(std::move(*outcome.error));
        return target;
    };
    auto done = [sender = std::move(sender), wake](MovedFiles result,
                                                   std::optional<engine::RunError> sharing_error) {
        MoveOutcome outcome;
        if (result)
            outcome.path = std::move(*result);
        else
            outcome.error = std::move(result.error());
        // Passed on beside the file result: the files can have moved although sharing failed, and
        // poll_move_results logs the two apart.
        outcome.sharing_error = std::move(sharing_error);
        sender.send(std::move(outcome));
        if (wake) wake();
    };
    // False leaves nothing waiting in move_results, and the caller, which still shares the claim,
    // moves the files with a plain worker instead.
    if (!torrents.move_torrent_files(id, from, target, std::move(move), std::move(done))) return false;
    commands.move_results.push_back(PendingMove{id, std::move(receiver)});
    return true;
}

// Moves the part file and side file of a download that is not complete. The steps up to the claim
// change nothing, so each of them can simply return.
void move_unfinished(const Store& store, const Tell& tell, const ListSaving& saving, const model::Item& item,
                     const fs::path& new_path) {
    if (auto reason = move_blocker(item, store.jobs.has_task(item.id))) {
        tell.pending_notice = move_notice(*reason);
        return;
    }
    const fs::path folder = new_path.parent_path();
    const fs::path name = new_path.filename();
    if (folder.empty() || name.empty()) return;
    const engine::PathTables& paths = *store.jobs.paths;
    // A free variant of the wished name, so a file already there is not overwritten.
    const fs::path target = engine::unique_path_in(paths, folder, name.string());
    if (target == item.dest) return;
    if (store.list.first_with_dest(target)) return;  // another download's name (this one's is not the target)
    // Both names stay claimed while the files move, so no download that starts meanwhile writes there.
    auto claims =
        std::make_shared<std::pair<std::optional<engine::NameClaim>, std::optional<engine::NameClaim>>>(
            engine::claim_file_name(paths, target), engine::claim_file_name(paths, item.dest));
    // Only the claim on the new name decides; when the old name could not be claimed the move
    // still goes on.
    if (!claims->first) return;

    // Copied before the edit, which overwrites the entry's path; the undo steps and the worker
    // both need the old one.
    const fs::path old_place = item.dest;
    // With bytes counted or a try on record there should be files, so a missing old folder then
    // means an unreachable place. Otherwise it means there is nothing to move.
    const bool source_expected = item.downloaded != 0 || item.last_try.has_value();
    store.list.edit(item.id, [&](model::Item& moving) {
        moving.move_from = old_place;
        set_download_path(moving, target);
        add_log_entry(
            moving,
            i18n::format_named(i18n::translate("Moving to {folder}"),
                               {{"folder", i18n::isolate_text(i18n::kLri, target.parent_path().string())}}),
            *store.clock);
    });
    // The list names the new place before any file moves, so a crash mid-way is settled at the next start.
    std::shared_ptr<model::FileSaver> saver = saving.list_saver;
    if (saver) {
        // No file has moved yet, so putting the two fields back undoes the whole step.
        if (auto saved = saving.save_list(); !saved) {
            store.list.edit(item.id, [&](model::Item& back) {
                back.move_from.reset();
                set_download_path(back, old_place);
            });
            set_notice(tell.pending_notice, could_not_move(FileError{saved.error()}));
            return;
        }
    }
    // The waiting happens on the worker, so a slow save does not hold up the caller. Its failures
    // carry old_place as the path, which makes poll_move_results point the entry back there, and
    // the captured `claims` keep both names taken until the worker's closure goes.
    start_move_worker(
        store, tell, item.id,
        [saver, old_place, target, claims, source_expected, tables = store.jobs.paths] {
            // No file moves before the list on the disk names the new place.
            if (saver && !saver->wait_saved(std::chrono::steady_clock::now() + kSaveWait))
                return MoveOutcome{old_place, MoveRefusal{MoveRefusal::Kind::ListUnsaved}};
            // An end of the wait is not enough: an error held by the saver also stops the move
            // before a file is touched.
            if (saver)
                if (auto failure = saver->last_error()) return MoveOutcome{old_place, FileError{*failure}};
            engine::wait_while_path_saving(*tables, old_place);
            if (old_place.has_parent_path()) engine::wait_while_path_busy(*tables, old_place.parent_path());
            return move_part_files(old_place, target, source_expected);
        },
        old_place);
}

}  // namespace

Notice move_notice(std::string_view reason) {
    return Notice{std::string(kTitle), notice_message(reason)};
}

void move_rename(const Store& store, TorrentPort& torrents, const Tell& tell, const ListSaving& saving,
                 std::uint64_t id, fs::path new_path) {
    const model::Item* item = store.list.find_item(id);
    if (!item) return;
    // Here the path is the shared destination folder itself, so moving it would carry along
    // whatever else lies in it.
    if (item->torrent && !item->torrent->create_subfolder && item->torrent->folder == item->dest) {
        tell.pending_notice = move_notice("This torrent shares its destination folder");
        return;
    }
    if (new_path == item->dest) return;
    // These kinds do not go through the part-file move. Unfinished, they reach the last lines of
    // this function, where only a download without any bytes gets a new path.
    const bool special = item->video || item->gallery || item->torrent || item->remote || item->zip;
    if (item->status != model::DownloadStatus::Complete && !special) {
        move_unfinished(store, tell, saving, *item, new_path);
        return;
    }
    if (item->status == model::DownloadStatus::Complete) {
        if (auto reason = move_blocker(*item, store.jobs.has_task(id))) {
            tell.pending_notice = move_notice(*reason);
            return;
        }
        if (item->torrent && torrents.torrent_in_use(*item)) {
            tell.pending_notice = move_notice("The download is being moved");
            return;
        }
        // The file at the chosen name stays: the download takes a free variant of it.
        fs::path target = new_path;
        // A path lacking a folder or a name is passed on as typed, because a free variant needs
        // both parts.
        if (!new_path.parent_path().empty() && !new_path.filename().empty())
            target = engine::unique_path_in(*store.jobs.paths, new_path.parent_path(),
                                            new_path.filename().string());
        // Shared because the worker or the torrent callbacks hold the claim past this call; it
        // keeps the name from other downloads until the file is there.
        auto claim = std::make_shared<std::optional<engine::NameClaim>>(
            engine::claim_file_name(*store.jobs.paths, target));
        if (!*claim) return;  // a running download holds that name
        store.list.edit(item->id, [&](model::Item& moving) {
            add_log_line(moving, i18n::translate("Moving the file..."), *store.clock);
        });
        fs::path from = item->dest;
        // False means the torrent services did not take the move, and the file then goes the
        // ordinary way below.
        if (item->torrent && move_torrent(store.commands, torrents, tell, id, from, target, claim)) return;
        start_move_worker(
            store, tell, id, [from, target, claim] { return move_finished_file(from, target); },
            std::nullopt);
        return;
    }
    // Nothing is on the disk under the old name yet, so changing the path in the list is the whole
    // move.
    if (item->downloaded == 0)
        store.list.edit(item->id, [&](model::Item& renamed) { set_download_path(renamed, new_path); });
}

void ask_move_rename(const Store& store, const Tell& tell, std::uint64_t id) {
    const model::Item* item = store.list.find_item(id);
    if (!item) return;
    if (auto reason = move_blocker(*item, store.jobs.has_task(id))) {
        tell.pending_notice = move_notice(*reason);
        return;
    }
    // Set before the window is asked for, since answer_move_rename finds its download through this
    // id; asking for another download replaces it.
    store.commands.pending_move = id;
    if (tell.face) tell.face->request_window(WindowRequest{WindowKind::MoveRename, id});
}

// One movable download is enough to open the window. With the first blocked and the second free it
// opens for the second; with both blocked the first one's reason is shown.
void ask_move_many(const Store& store, const Tell& tell, std::vector<std::uint64_t> ids) {
    std::optional<std::string_view> first_reason;
    const model::Item* movable = nullptr;
    bool any = false;
    for (std::uint64_t id : ids) {
        const model::Item* item = store.list.find_item(id);
        if (!item) continue;
        auto reason = move_blocker(*item, store.jobs.has_task(id));
        // Kept from the first id still in the list. When the loop ends without a movable download
        // this one was blocked, so the reason is set where it is read below.
        if (!any) first_reason = reason;
        any = true;
        if (!reason) {
            movable = item;
            break;
        }
    }
    if (!any) return;
    if (!movable) {
        tell.pending_notice = move_notice(*first_reason);
        return;
    }
    // Blocked ids stay in the list as well; answer_move_many tests each again, and by then some
    // may be free.
    store.commands.move_many_ids = std::move(ids);
    if (tell.face) tell.face->request_window(WindowRequest{WindowKind::MoveMany, movable->id});
}

void answer_move_rename(const Store& store, TorrentPort& torrents, const Tell& tell, const ListSaving& saving,
                        fs::path path) {
    if (!store.commands.pending_move) return;
    // Cleared before the move, so a second answer from the same window finds nothing to do.
    std::uint64_t id = *std::exchange(store.commands.pending_move, std::nullopt);
    move_rename(store, torrents, tell, saving, id, std::move(path));
}

void answer_move_many(const Store& store, TorrentPort& torrents, const Tell& tell, const ListSaving& saving,
                      const fs::path& folder) {
    std::vector<std::uint64_t> ids = std::exchange(store.commands.move_many_ids, {});
    std::set<fs::path> handed_out;
    std::optional<std::string_view> first_reason;
    for (std::uint64_t id : ids) {
        const model::Item* item = store.list.find_item(id);
        if (!item) continue;
        // Tested again because a download may have started or been moved while the window was
        // open. A blocked one is skipped and the others still move.
        if (auto reason = move_blocker(*item, store.jobs.has_task(id))) {
            if (!first_reason) first_reason = reason;
            continue;
        }
        // Compares the paths as written; a download already in the folder keeps its name and does
        // not get a numbered one.
        if (item->dest.parent_path() == folder) continue;
        fs::path target = batch_destination(*store.jobs.paths, folder, item->file_name, handed_out);
        move_rename(store, torrents, tell, saving, id, std::move(target));
    }
    // Set after the loop, so it replaces a notice that one of the single moves may have left.
    if (first_reason) tell.pending_notice = move_notice(*first_reason);
}

// Gives each file of a batch its own name, although the moves run later and the disk does not show
// the earlier ones yet. Two downloads called "a.zip" get "a.zip" and "a (1).zip".
fs::path batch_destination(const engine::PathTables& paths, const fs::path& folder,
                           std::string_view stored_name, std::set<fs::path>& handed_out) {
    // The stored name came from a server or a list file: it never reaches past the chosen folder.
    const std::string safe = engine::safe_file_name(stored_name);
    const std::string_view name = safe;
    std::string_view stem = name;
    std::string_view extension;
    // A dot at the very start is part of the name, so ".profile" becomes ".profile (1)". Only the
    // last dot splits: "a.tar.gz" becomes "a.tar (1).gz".
    if (auto dot = name.rfind('.'); dot != std::string_view::npos && dot != 0) {
        stem = name.substr(0, dot);
        extension = name.substr(dot);
    }
    fs::path candidate = engine::unique_path_in(paths, folder, name);
    for (std::uint64_t n = 1; handed_out.contains(candidate); ++n) {
        std::string numbered = std::string(stem) + " (" + std::to_string(n) + ")" + std::string(extension);
        // A numbered name also goes through the lookup for files on the disk, and what comes back
        // is tested against the batch again.
        candidate = engine::unique_path_in(paths, folder, numbered);
    }
    handed_out.insert(candidate);
    return candidate;
}

// Failures leave the path empty, because the entry of a finished download still names the old
// place and needs no change.
MoveOutcome move_finished_file(const fs::path& from, const fs::path& to) {
    if (platform::path_present(to))
        return MoveOutcome{std::nullopt, MoveRefusal{MoveRefusal::Kind::NameTaken}};
    // A folder typed in the Move/Rename window that is not there yet is made.
    if (to.has_parent_path()) {
        std::error_code ec;
        fs::create_directories(to.parent_path(), ec);
        // Only the error is tested, since create_directories also returns false when the folder
        // already exists.
        if (ec) return MoveOutcome{std::nullopt, MoveWords{ec.message()}};
    }
    auto moved = move_one(from, to);
    if (!moved) return MoveOutcome{std::nullopt, moved.error()};
    log::info(kLogTarget, "move: a finished file moved to " + to.string());
    return MoveOutcome{to, std::nullopt};
}

namespace {

// A symbolic link is not followed and does not count, so a link under a part file's name is left
// where it is.
bool is_plain_file(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(fs::symlink_status(path, ec));
}

// The part file at its new place: a rename, or across file systems a flushed copy (the old one stays until
// the side file is there too). True in `copied` for a copy.
std::expected<void, MoveFailure> place_part_file(const fs::path& from, const fs::path& to, bool& copied) {
    // Here a failed rename of whatever kind leads to the copy; part_move_steps has already refused
    // a taken name.
    if (safesave::rename_no_replace(from, to)) return {};
    const auto size = platform::regular_file_size(from);
    if (!size) return refused(MoveRefusal::Kind::Gone);
    if (auto short_of = free_space_shortfall(to, *size)) return std::unexpected(*short_of);
    auto done = durable_copy(from, to);
    if (!done) {
        platform::remove_quietly(to);
        return failed_with(done.error());
    }
    // Tells the caller that the part now exists twice, so undoing means deleting the new one and
    // finishing means deleting the old one.
    copied = true;
    return {};
}

// The side file at its new place, naming the new target when it can be read; copied as it is otherwise.
std::expected<void, MoveFailure> place_side_file(const fs::path& from, const fs::path& to,
                                                 const fs::path& new_target) {
    // The state stores its target path, so a mere rename would leave it naming the old place; it
    // is written anew with the new target.
    if (auto state = engine::deserialize_resume_state(from)) {
        state->dest = new_target;
        if (auto saved = engine::save_resume_state(*state, to); !saved) return failed_with(saved.error());
        return {};
    }
    auto done = durable_copy(from, to);
    if (!done) return failed_with(done.error());
    return {};
}

// Works in an order that can be undone: part file, side file, then removal of the old part. Until
// that removal succeeds the old place can be made whole again, and each failure returns old_target
// so the entry goes back to it.
MoveOutcome part_move_steps(const fs::path& old_target, const fs::path& new_target, bool source_expected) {
    const fs::path old_part = engine::part_file_path(old_target);
    const fs::path old_side = engine::resume_file_path(old_target);
    const fs::path new_part = engine::part_file_path(new_target);
    const fs::path new_side = engine::resume_file_path(new_target);
    auto failed = [&](MoveFailure failure) { return MoveOutcome{old_target, std::move(failure)}; };
    std::error_code ec;
    const fs::path old_folder = old_target.parent_path();
    // A missing old folder is an error only when files were expected there. For a download that
    // never began, making the new folder is enough.
    if (!old_folder.empty() && !fs::is_directory(old_folder, ec)) {
        if (source_expected) return failed(FolderUnreachable{old_folder});
        if (!new_target.parent_path().empty() && !fs::create_directories(new_target.parent_path(), ec) && ec)
            return failed(MoveWords{ec.message()});
        return MoveOutcome{new_target, std::nullopt};
    }
    // All three names must be free before the first file moves. A link whose target is missing
    // counts as taken too, since the link itself is looked at.
    for (const fs::path& taken : {new_target, new_part, new_side})
        if (fs::exists(fs::symlink_status(taken, ec))) return failed(PathTaken{taken});
    if (!new_target.parent_path().empty() && !fs::create_directories(new_target.parent_path(), ec) && ec)
        return failed(MoveWords{ec.message()});
    // Noted before the moves, because afterwards the old names no longer tell what was there.
    // Either file may be missing without that being an error.
    const bool has_part = is_plain_file(old_part);
    const bool has_side = is_plain_file(old_side);
    bool copied = false;
    if (has_part)
        if (auto placed = place_part_file(old_part, new_part, copied); !placed) return failed(placed.error());
    if (has_side) {
        if (auto placed = place_side_file(old_side, new_side, new_target); !placed) {
            platform::remove_quietly(new_side);
            // Undoes the part according to how it got there: a copy is deleted because the old one
            // still exists, a renamed file is renamed back.
            if (has_part && copied) platform::remove_quietly(new_part);
            if (has_part && !copied) (void)safesave::rename_no_replace(new_part, old_part);
            return failed(placed.error());
        }
    }
    // False without an error means the old part vanished after it was copied; that is treated as a
    // failure as well, with Gone as the reason.
    if (copied && !fs::remove(old_part, ec)) {
        // The download stays whole at its old place.
        platform::remove_quietly(new_side);
        platform::remove_quietly(new_part);
        if (ec) return failed(MoveWords{ec.message()});
        return failed(MoveRefusal{MoveRefusal::Kind::Gone});
    }
    // Both files are already at the new place, so an old side file that cannot be removed is only
    // logged and does not fail the move.
    if (has_side && !fs::remove(old_side, ec) && ec)
        log::warn(kLogTarget, "move: the old resume state " + old_side.string() + " stayed: " + ec.message());
    return MoveOutcome{new_target, std::nullopt};
}

}  // namespace

MoveOutcome move_part_files(const fs::path& old_target, const fs::path& new_target, bool source_expected) {
    MoveOutcome outcome = part_move_steps(old_target, new_target, source_expected);
    if (outcome.error)
        log::warn(kLogTarget,
                  "move: " + old_target.string() + " stays: " + move_failure_log_text(*outcome.error));
    else
        log::info(kLogTarget, "move: " + old_target.string() + " moved to " + new_target.string());
    return outcome;
}

// Meant to be called again and again: it takes the outcomes that are ready and returns their ids,
// failed moves included.
std::vector<std::uint64_t> poll_move_results(const Store& store, std::optional<Notice>& pending_notice) {
    std::vector<std::uint64_t> settled;
    for (auto it = store.commands.move_results.begin(); it != store.commands.move_results.end();) {
        // A wait of zero milliseconds keeps the caller from blocking; a move still running gives
        // Timeout and stays in the list for the next call.
        auto [status, outcome] = it->channel.recv_for(std::chrono::milliseconds(0));
        if (status == platform::RecvStatus::Value && outcome) {
            settled.push_back(it->id);
            store.list.edit(it->id, [&](model::Item& item) {
                item.move_from.reset();
                // For an unfinished download this changes the path only after a failure, when the
                // outcome names the old place. For a finished one it sets the new path after
                // success.
                if (outcome->path && *outcome->path != item.dest) set_download_path(item, *outcome->path);
                if (outcome->error)
                    add_log_line(item, i18n::translate("The file could not be moved"), *store.clock);
                if (outcome->sharing_error)
                    add_log_line(
                        item,
                        i18n::format_named(i18n::translate("Sharing stopped: {error}"),
                                           {{"error", engine::run_error_text(*outcome->sharing_error)}}),
                        *store.clock);
            });
            if (outcome->error) set_notice(pending_notice, could_not_move(*outcome->error));
            it = store.commands.move_results.erase(it);
            continue;
        }
        if (status != platform::RecvStatus::Value && status != platform::RecvStatus::Timeout) {
            it = store.commands.move_results.erase(it);  // the worker is gone without a word
            continue;
        }
        ++it;
    }
    return settled;
}

}  // namespace kzo::app
