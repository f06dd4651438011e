#include "app/core/commands/move_rename.hpp"

#include <chrono>
#include <memory>
#include <system_error>
#include <utility>

#include "app/core/commands/redownload.hpp"
#include "app/core/jobs/disk_workers.hpp"
#include "app/core/jobs/worker_start.hpp"
#include "app/core/list/event_log.hpp"
#include "engine/naming/file_name.hpp"
#include "engine/naming/fit.hpp"
#include "engine/naming/suffixes.hpp"
#include "engine/paths/claims.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "platform/fs_helpers.hpp"
#include "platform/log.hpp"
#include "safesave/rename.hpp"

namespace kzo::app {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kLogTarget = "kzo_app::app";
constexpr std::string_view kTitle = "Move/Rename";
constexpr std::string_view kCouldNotMove = "The file could not be moved: {error}";
// A saved list that is slow to write still must not hold a part-file move for ever.
constexpr auto kSaveWait = std::chrono::seconds(30);

std::string could_not_move(std::string_view error) {
    return i18n::format_named(i18n::translate(kCouldNotMove), {{"error", std::string(error)}});
}

void set_notice(const CommandContext& ctx, std::string text) {
    ctx.pending_notice = Notice{std::string(i18n::translate(kTitle)), std::move(text)};
}

// One file to its new place: a rename, or across file systems a confirmed copy and then the original goes.
std::expected<void, std::string> move_one(const fs::path& from, const fs::path& to) {
    auto renamed = safesave::rename_no_replace(from, to);
    if (renamed) return {};
    if (renamed.error().kind == platform::IoErrorKind::AlreadyExists)
        return std::unexpected(std::string(i18n::translate("a file of that name is already there")));
    if (renamed.error().kind != platform::IoErrorKind::CrossesDevices)
        return std::unexpected(renamed.error().text);
    const auto size = platform::regular_file_size(from);
    if (!size) return std::unexpected(std::string(i18n::translate("the file is not there any more")));
    if (auto short_of = free_space_shortfall(to, *size)) return std::unexpected(*short_of);
    if (platform::path_present(to))
        return std::unexpected(std::string(i18n::translate("a file of that name is already there")));
    auto copied = durable_copy(from, to);
    if (!copied || platform::regular_file_size(to) != size) {
        // Only our own unfinished copy goes; the original stays the download.
        platform::remove_quietly(to);
        return std::unexpected(copied ? std::string(i18n::translate("the copy came out short"))
                                      : copied.error().text);
    }
    std::error_code ec;
    if (!fs::remove(from, ec) && ec)
        log::warn(kLogTarget, "move: the old copy stays at " + from.string() + ": " + ec.message());
    return {};
}

// Starts a move worker whose outcome the tick takes.
void start_move_worker(const CommandContext& ctx, std::uint64_t id, std::function<MoveOutcome()> body,
                       const std::optional<fs::path>& undo_to) {
    auto [sender, receiver] = platform::make_channel<MoveOutcome>();
    Repaint wake = ctx.repaint_fn();
    auto started = thread_starter()("move", [sender = std::move(sender), body = std::move(body), wake] {
        sender.send(body());
        if (wake) wake();
    });
    if (started) {
        ctx.commands.move_results.push_back(PendingMove{id, std::move(receiver)});
        return;
    }
    log::warn(kLogTarget, "move: no thread to run it on: " + started.error());
    if (model::Item* item = ctx.list.find_item(id)) {
        if (undo_to) {
            set_download_path(*item, *undo_to);
            item->move_from.reset();
            ctx.list.mark_list_changed();
        }
        add_log_line(*item, i18n::translate("The file could not be moved"), *ctx.clock);
    }
    set_notice(ctx, could_not_move(started.error()));
}

void move_unfinished(const CommandContext& ctx, model::Item& item, const fs::path& new_path) {
    if (auto reason = move_blocker(item, ctx.jobs.has_task(item.id))) {
        ctx.pending_notice = move_notice(*reason);
        return;
    }
    const fs::path folder = new_path.parent_path();
    const fs::path name = new_path.filename();
    if (folder.empty() || name.empty()) return;
    const fs::path target = engine::unique_path_in(folder, name.string());
    if (target == item.dest) return;
    for (const model::Item& other : ctx.list.items)
        if (other.id != item.id && other.dest == target) return;  // another download's name
    // Both names stay claimed while the files move, so no download that starts meanwhile writes there.
    auto claims =
        std::make_shared<std::pair<std::optional<engine::NameClaim>, std::optional<engine::NameClaim>>>(
            engine::claim_file_name(target), engine::claim_file_name(item.dest));
    if (!claims->first) return;

    const fs::path old_place = item.dest;
    item.move_from = old_place;
    set_download_path(item, target);
    add_log_entry(
        item,
        i18n::format_named(i18n::translate("Moving to {folder}"),
                           {{"folder", i18n::isolate_text(i18n::kLri, target.parent_path().string())}}),
        *ctx.clock);
    // The list names the new place before any file moves, so a crash mid-way is settled at the next start.
    std::shared_ptr<model::FileSaver> saver = ctx.list_saver;
    if (saver) {
        auto saved = ctx.save_list();
        if (!saved) {
            item.move_from.reset();
            set_download_path(item, old_place);
            ctx.list.mark_list_changed();
            set_notice(ctx, could_not_move(saved.error().text));
            return;
        }
    } else {
        ctx.list.mark_list_changed();
    }
    start_move_worker(
        ctx, item.id,
        [saver, old_place, target, claims] {
            if (saver) (void)saver->wait_saved(std::chrono::steady_clock::now() + kSaveWait);
            return move_part_files(old_place, target);
        },
        old_place);
}

}  // namespace

std::optional<std::string_view> move_blocker(const model::Item& item, bool running) {
    if (running) return "Pause the download first";
    if (item.move_from) return "The download is being moved";
    if (item.torrent && !item.torrent->create_subfolder && item.torrent->folder == item.dest)
        return "This torrent shares its destination folder";
    if (item.status != model::DownloadStatus::Complete && item.downloaded > 0 &&
        (item.video || item.gallery || item.torrent || item.remote || item.zip)) {
        if (item.zip) return "Files taken out of a ZIP can be moved once they're all out";
        if (!item.torrent && !item.remote)
            return "A video or a gallery can be moved once it's finished: until then its helper programs "
                   "keep their "
                   "unfinished files in its folder";
        return "A torrent can be moved once it's finished: until then the torrent engine writes its pieces "
               "where they "
               "are";
    }
    return std::nullopt;
}

Notice move_notice(std::string_view reason) {
    return Notice{std::string(i18n::translate(kTitle)), std::string(i18n::translate(reason))};
}

void move_rename(const CommandContext& ctx, std::uint64_t id, fs::path new_path) {
    model::Item* item = ctx.list.find_item(id);
    if (!item) return;
    if (item->torrent && !item->torrent->create_subfolder && item->torrent->folder == item->dest) {
        ctx.pending_notice = move_notice("This torrent shares its destination folder");
        return;
    }
    if (new_path == item->dest) return;
    const bool special = item->video || item->gallery || item->torrent || item->remote || item->zip;
    if (item->status != model::DownloadStatus::Complete && !special) {
        move_unfinished(ctx, *item, new_path);
        return;
    }
    if (item->status == model::DownloadStatus::Complete) {
        if (auto reason = move_blocker(*item, ctx.jobs.has_task(id))) {
            ctx.pending_notice = move_notice(*reason);
            return;
        }
        // The file at the chosen name stays: the download takes a free variant of it.
        fs::path target = new_path;
        if (!new_path.parent_path().empty() && !new_path.filename().empty())
            target = engine::unique_path_in(new_path.parent_path(), new_path.filename().string());
        auto claim = std::make_shared<std::optional<engine::NameClaim>>(engine::claim_file_name(target));
        if (!*claim) return;  // a running download holds that name
        add_log_line(*item, i18n::translate("Moving the file..."), *ctx.clock);
        fs::path from = item->dest;
        start_move_worker(
            ctx, id, [from, target, claim] { return move_finished_file(from, target); }, std::nullopt);
        return;
    }
    if (item->downloaded == 0) {
        set_download_path(*item, new_path);
        ctx.list.mark_list_changed();
    }
}

void ask_move_rename(const CommandContext& ctx, std::uint64_t id) {
    const model::Item* item = ctx.list.find_item(id);
    if (!item) return;
    if (auto reason = move_blocker(*item, ctx.jobs.has_task(id))) {
        ctx.pending_notice = move_notice(*reason);
        return;
    }
    ctx.commands.pending_move = id;
    if (ctx.face) ctx.face->request_window(WindowRequest{"app-move-rename", id});
}

void ask_move_many(const CommandContext& ctx, std::vector<std::uint64_t> ids) {
    std::optional<std::string_view> first_reason;
    const model::Item* movable = nullptr;
    bool any = false;
    for (std::uint64_t id : ids) {
        const model::Item* item = ctx.list.find_item(id);
        if (!item) continue;
        auto reason = move_blocker(*item, ctx.jobs.has_task(id));
        if (!any) first_reason = reason;
        any = true;
        if (!reason) {
            movable = item;
            break;
        }
    }
    if (!any) return;
    if (!movable) {
        ctx.pending_notice = move_notice(*first_reason);
        return;
    }
    ctx.commands.move_many_ids = std::move(ids);
    if (ctx.face) ctx.face->request_window(WindowRequest{"app-move-many", movable->id});
}

void answer_move_rename(const CommandContext& ctx, fs::path path) {
    if (!ctx.commands.pending_move) return;
    std::uint64_t id = *std::exchange(ctx.commands.pending_move, std::nullopt);
    move_rename(ctx, id, std::move(path));
}

void answer_move_many(const CommandContext& ctx, const fs::path& folder) {
    std::vector<std::uint64_t> ids = std::exchange(ctx.commands.move_many_ids, {});
    std::set<fs::path> handed_out;
    std::optional<std::string_view> first_reason;
    for (std::uint64_t id : ids) {
        model::Item* item = ctx.list.find_item(id);
        if (!item) continue;
        if (auto reason = move_blocker(*item, ctx.jobs.has_task(id))) {
            if (!first_reason) first_reason = reason;
            continue;
        }
        if (item->dest.parent_path() == folder) continue;
        fs::path target = batch_destination(folder, item->file_name, handed_out);
        move_rename(ctx, id, std::move(target));
    }
    ctx.list.mark_list_changed();
    if (first_reason) ctx.pending_notice = move_notice(*first_reason);
}

fs::path batch_destination(const fs::path& folder, std::string_view stored_name,
                           std::set<fs::path>& handed_out) {
    // The stored name came from a server or a list file: it never reaches past the chosen folder.
    const std::string safe = engine::safe_file_name(stored_name);
    const std::string_view name = safe;
    std::string_view stem = name;
    std::string_view extension;
    if (auto dot = name.rfind('.'); dot != std::string_view::npos && dot != 0) {
        stem = name.substr(0, dot);
        extension = name.substr(dot);
    }
    fs::path candidate = engine::unique_path_in(folder, name);
    for (std::uint64_t n = 1; handed_out.contains(candidate); ++n) {
        std::string numbered = std::string(stem) + " (" + std::to_string(n) + ")" + std::string(extension);
        candidate = engine::unique_path_in(folder, numbered);
    }
    handed_out.insert(candidate);
    return candidate;
}

MoveOutcome move_finished_file(const fs::path& from, const fs::path& to) {
    if (platform::path_present(to))
        return MoveOutcome{std::nullopt,
                           std::string(i18n::translate("a file of that name is already there"))};
    auto moved = move_one(from, to);
    if (!moved) return MoveOutcome{std::nullopt, moved.error()};
    log::info(kLogTarget, "move: a finished file moved to " + to.string());
    return MoveOutcome{to, std::nullopt};
}

MoveOutcome move_part_files(const fs::path& old_target, const fs::path& new_target) {
    const fs::path old_part = engine::part_file_path(old_target);
    const fs::path old_side = engine::resume_file_path(old_target);
    const fs::path new_part = engine::part_file_path(new_target);
    const fs::path new_side = engine::resume_file_path(new_target);
    // Nothing written yet: only the name changes.
    if (!platform::path_present(old_part) && !platform::path_present(old_side))
        return MoveOutcome{new_target, std::nullopt};
    if (platform::path_present(new_part) || platform::path_present(new_side))
        return MoveOutcome{old_target, std::string(i18n::translate("a file of that name is already there"))};
    // The part file goes first and the side file last: a readable side file beside a whole part file is
    // what tells a move that went through.
    if (platform::path_present(old_part)) {
        auto moved = move_one(old_part, new_part);
        if (!moved) return MoveOutcome{old_target, moved.error()};
    }
    if (platform::path_present(old_side)) {
        auto moved = move_one(old_side, new_side);
        if (!moved) {
            // Back to where the side file is, so the download stays whole at its old place.
            if (platform::path_present(new_part) && !platform::path_present(old_part) &&
                !move_one(new_part, old_part))
                return MoveOutcome{new_target, moved.error()};
            return MoveOutcome{old_target, moved.error()};
        }
    }
    log::info(kLogTarget, "move: part files moved to " + new_target.string());
    return MoveOutcome{new_target, std::nullopt};
}

bool poll_move_results(const CommandContext& ctx) {
    bool changed = false;
    for (auto it = ctx.commands.move_results.begin(); it != ctx.commands.move_results.end();) {
        auto [status, outcome] = it->channel.recv_for(std::chrono::milliseconds(0));
        if (status == platform::RecvStatus::Value && outcome) {
            changed = true;
            if (model::Item* item = ctx.list.find_item(it->id)) {
                item->move_from.reset();
                if (outcome->path && *outcome->path != item->dest) set_download_path(*item, *outcome->path);
                if (outcome->error)
                    add_log_line(*item, i18n::translate("The file could not be moved"), *ctx.clock);
                ctx.list.mark_list_changed();
            }
            if (outcome->error) set_notice(ctx, could_not_move(*outcome->error));
            it = ctx.commands.move_results.erase(it);
            continue;
        }
        if (status != platform::RecvStatus::Value && status != platform::RecvStatus::Timeout) {
            it = ctx.commands.move_results.erase(it);  // the worker is gone without a word
            continue;
        }
        ++it;
    }
    return changed;
}

}  // namespace kzo::app
