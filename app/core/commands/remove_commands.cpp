#include "app/core/commands/remove_commands.hpp"

#include <algorithm>
#include <unordered_set>

#include "app/core/commands/stop_commands.hpp"

namespace kzo::app {

namespace {

bool is_plain_link(const model::Item& item) {
    return !item.direct && !item.remote && !item.torrent && !item.video && !item.gallery && !item.zip;
}

}  // namespace

std::vector<std::uint64_t> shown_ids(const CommandContext& ctx) {
    return ctx.ports.steps->visible_ids();
}

void remove_downloads_command(const CommandContext& ctx, std::vector<std::uint64_t> ids, bool with_files) {
    std::vector<const model::Item*> chosen;
    for (std::uint64_t id : ids)
        if (const model::Item* item = ctx.list.find_item(id)) chosen.push_back(item);
    if (chosen.empty()) return;
    if (with_files || ctx.settings->confirm_delete) {
        DeleteConfirmation question;
        for (const model::Item* item : chosen) {
            question.ids.push_back(item->id);
            if (item->status == model::DownloadStatus::Complete && !item->gallery && !item->zip)
                ++question.finished_files;
        }
        question.first_name = chosen.front()->file_name;
        question.single_unfinished =
            chosen.size() == 1 && chosen.front()->status != model::DownloadStatus::Complete;
        question.with_files = with_files;
        ctx.commands.delete_confirmation = std::move(question);
        return;
    }
    std::vector<std::uint64_t> collected;
    for (const model::Item* item : chosen) collected.push_back(item->id);
    (void)remove_after_stopping(ctx, std::move(collected), false);
}

std::shared_ptr<const bool> remove_after_stopping(const CommandContext& ctx, std::vector<std::uint64_t> ids,
                                                  bool with_files) {
    auto done = std::make_shared<bool>(false);
    bool stopping = false;
    for (std::uint64_t id : ids) {
        if (!ctx.jobs.has_task(id)) continue;
        stop_download(ctx, id);
        // Nothing starts it again meanwhile, a queue included.
        ctx.commands.starting.stopped_ids.insert(id);
        stopping = true;
    }
    if (stopping) {
        ctx.commands.removals_after_stop.push_back(RemovalAfterStop{std::move(ids), with_files, done});
        return done;
    }
    remove_list_downloads(ctx, ids, with_files);
    *done = true;
    return done;
}

void finish_stopped_removals(const CommandContext& ctx) {
    auto& waiting = ctx.commands.removals_after_stop;
    for (auto batch = waiting.begin(); batch != waiting.end();) {
        const bool still_running =
            std::any_of(batch->ids.begin(), batch->ids.end(), [&](auto id) { return ctx.jobs.has_task(id); });
        if (still_running) {
            ++batch;
            continue;
        }
        RemovalAfterStop finished = std::move(*batch);
        batch = waiting.erase(batch);
        remove_list_downloads(ctx, finished.ids, finished.with_files);
        *finished.done = true;
    }
}

void delete_completed(const CommandContext& ctx) {
    std::vector<std::uint64_t> ids;
    for (const model::Item& item : ctx.list.items)
        if (item.status == model::DownloadStatus::Complete) ids.push_back(item.id);
    remove_downloads_command(ctx, std::move(ids), false);
}

void repair_selection(Selection& selection, const std::vector<std::uint64_t>& before,
                      const std::vector<std::uint64_t>& after) {
    if (!selection.selected.empty() || before.empty()) return;
    std::unordered_set<std::uint64_t> shown(after.begin(), after.end());
    auto gone =
        std::find_if(before.begin(), before.end(), [&](std::uint64_t id) { return !shown.contains(id); });
    if (gone == before.end()) return;
    for (auto at = gone; at != before.end(); ++at) {
        if (shown.contains(*at)) {
            select_only(selection, *at);
            return;
        }
    }
    for (auto at = gone; at != before.begin();) {
        --at;
        if (shown.contains(*at)) {
            select_only(selection, *at);
            return;
        }
    }
}

std::optional<DeleteEntry> take_download_off_list(const CommandContext& ctx, std::uint64_t id,
                                                  bool with_files) {
    model::Item* found = ctx.list.find_item(id);
    if (!found || ctx.jobs.has_task(id) || found->move_from) return std::nullopt;
    const model::Item& item = *found;
    if (item.torrent && ctx.ports.torrents->torrent_in_use(item)) return std::nullopt;

    std::vector<std::filesystem::path> others = files_owned_by_others(ctx.list.items, id);
    if (ctx.settings->debrid_on && is_plain_link(item)) ctx.ports.debrid->remove_from_service_list(item.url);

    std::optional<DeleteEntry> entry;
    if (item.torrent) {
        ctx.ports.torrents->remove_torrent(item, with_files, others);
    } else if (with_files && !item.gallery && !item.zip) {
        entry = new_delete_entry(item);
        entry->keep = std::move(others);
    }

    ctx.list.remove_item(id);
    std::erase(ctx.list.selection.selected, id);
    if (ctx.list.selection.focus == id) ctx.list.selection.focus.reset();
    if (ctx.list.selection.anchor == id) ctx.list.selection.anchor.reset();
    ctx.commands.starting.stopped_ids.erase(id);
    ctx.commands.starting.stopping_ids.erase(id);
    ctx.commands.starting.run_limits.erase(id);
    ctx.commands.starting.limit_overrides.erase(id);
    return entry;
}

void replace_existing_download(const CommandContext& ctx, std::uint64_t id, bool with_companions) {
    model::Item* item = ctx.list.find_item(id);
    if (!item || ctx.jobs.has_task(id) || item->move_from) return;
    // Every other download's files, not only those before the first without a place.
    std::vector<std::filesystem::path> keep = files_owned_by_others(ctx.list.items, id);
    // A torrent's files are the session's, dealt with by its removal.
    std::optional<DeleteEntry> entry;
    if (!item->torrent) {
        entry = new_delete_entry(*item);
        if (!with_companions) entry->recorded.clear();
        entry->keep = std::move(keep);
    }
    (void)take_download_off_list(ctx, id, false);
    if (ctx.list.find_item(id) || !entry) return;  // skipped: its torrent is in use
    std::vector<DeleteEntry> request;
    request.push_back(std::move(*entry));
    request_file_delete(ctx, std::move(request));
}

void remove_list_downloads(const CommandContext& ctx, const std::vector<std::uint64_t>& ids,
                           bool with_files) {
    std::vector<std::uint64_t> before = shown_ids(ctx);
    // Jobs naming a removed id go even when the download itself stays (it runs or moves).
    ctx.jobs.drop_jobs_for(ids);

    std::vector<DeleteEntry> entries;
    for (std::uint64_t id : ids)
        if (auto entry = take_download_off_list(ctx, id, with_files)) entries.push_back(std::move(*entry));
    request_file_delete(ctx, std::move(entries));

    repair_selection(ctx.list.selection, before, shown_ids(ctx));
}

}  // namespace kzo::app
