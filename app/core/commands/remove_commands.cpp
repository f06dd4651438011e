/*
 * Takes downloads off the list and, when asked, passes their files on for deletion. A command
 * either stores a question or goes to remove_after_stopping, which removes at once or parks the
 * batch in removals_after_stop until finish_stopped_removals finds it idle. Both ways meet in
 * remove_list_downloads, which drops jobs, takes the items off, requests the file deletion and
 * repairs the selection. Item pointers are used only until the items leave the list; later steps
 * work with ids and delete entries.
 */
#include "app/core/commands/remove_commands.hpp"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "app/core/commands/stop_commands.hpp"
#include "platform/runtime/log.hpp"

namespace kzo::app {

namespace {

constexpr std::string_view kLogTarget = "kzo_app::remove";

bool is_plain_link(const model::Item& item) {
    return !item.direct && !item.remote && !item.torrent && !item.video && !item.gallery && !item.zip;
}

}  // namespace

std::vector<std::uint64_t> shown_ids(CoreViews& views) {
    return views.visible_ids();
}

void remove_downloads_command(const Store& store, const model::Settings& settings, const CorePorts& ports,
                              const Tell& tell, std::vector<std::uint64_t> ids, bool with_files) {
    // A running download is never taken by these commands: the user stops it first.
    std::vector<const model::Item*> chosen;
    for (std::uint64_t id : ids)
        if (const model::Item* item = store.list.find_item(id); item && !store.jobs.has_task(id))
            chosen.push_back(item);
    if (chosen.empty()) return;
    // Deleting files asks for confirmation whatever the setting says. This path only records the
    // question and returns, with nothing removed yet.
    if (with_files || settings.confirm_delete) {
        DeleteConfirmation question;
        for (const model::Item* item : chosen) {
            question.ids.push_back(item->id);
            // Galleries and zips are left out of this count, in line with deletes_files, which
            // does not delete their files either.
            if (item->status == model::DownloadStatus::Complete && !item->gallery && !item->zip)
                ++question.finished_files;
        }
        question.first_name = chosen.front()->file_name;
        question.single_unfinished =
            chosen.size() == 1 && chosen.front()->status != model::DownloadStatus::Complete;
        question.with_files = with_files;
        store.commands.delete_confirmation = std::move(question);
        return;
    }
    // Only ids are handed on, because the item pointers do not outlast the removal.
    std::vector<std::uint64_t> collected;
    for (const model::Item* item : chosen) collected.push_back(item->id);
    (void)remove_after_stopping(store, settings, ports, tell, std::move(collected), false);
}

// The returned flag is shared with the waiting batch and turns true once the removal has been
// carried out. If nothing was running it is already true on return, even when some downloads were
// skipped.
std::shared_ptr<const bool> remove_after_stopping(const Store& store, const model::Settings& settings,
                                                  const CorePorts& ports, const Tell& tell,
                                                  std::vector<std::uint64_t> ids, bool with_files) {
    auto done = std::make_shared<bool>(false);
    bool stopping = false;
    for (std::uint64_t id : ids) {
        if (!store.jobs.has_task(id)) continue;
        stop_download(store, id);
        // Nothing starts it again meanwhile, a queue included.
        store.commands.starting.stopped_ids.insert(id);
        stopping = true;
    }
    if (stopping) {
        // One running download makes the whole batch wait, idle ones included, so they leave the
        // list together.
        store.commands.removals_after_stop.push_back(RemovalAfterStop{std::move(ids), with_files, done});
        return done;
    }
    remove_list_downloads(store, settings, ports, tell, ids, with_files);
    *done = true;
    return done;
}

void finish_stopped_removals(const Store& store, const model::Settings& settings, const CorePorts& ports,
                             const Tell& tell) {
    auto& waiting = store.commands.removals_after_stop;
    for (auto batch = waiting.begin(); batch != waiting.end();) {
        // A batch stays parked while any of its ids still has a task; later batches are still
        // looked at in the same pass.
        const bool still_running = std::any_of(batch->ids.begin(), batch->ids.end(),
                                               [&](auto id) { return store.jobs.has_task(id); });
        if (still_running) {
            ++batch;
            continue;
        }
        // Moved out first because the erase destroys the element, while its ids and flag are still
        // needed below.
        RemovalAfterStop finished = std::move(*batch);
        batch = waiting.erase(batch);
        remove_list_downloads(store, settings, ports, tell, finished.ids, finished.with_files);
        *finished.done = true;
    }
}

void delete_completed(const Store& store, const model::Settings& settings, const CorePorts& ports,
                      const Tell& tell) {
    std::vector<std::uint64_t> ids;
    for (const model::Item& item : store.list.items())
        if (item.status == model::DownloadStatus::Complete) ids.push_back(item.id);
    // Going through the command applies the same confirmation setting and leaves out downloads
    // that still have a task.
    remove_downloads_command(store, settings, ports, tell, std::move(ids), false);
}

// Picks a neighbour when the selection is empty after rows have gone. The search runs down from
// the first missing row, then up from it. With 1 2 3 4 before and 1 4 after, 4 is selected; with 1
// 2 after, it is 2. If no earlier row remains, the selection stays empty.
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

namespace {

// The downloads of `ids` that may leave now, in the order asked, each once: not running, not moving, not
// a torrent other work holds.
std::vector<const model::Item*> leaving_downloads(const Store& store, const CorePorts& ports,
                                                  std::span<const std::uint64_t> ids) {
    std::unordered_map<std::uint64_t, const model::Item*> asked;
    asked.reserve(ids.size());
    // The ids go into a map so that one pass over the list finds all their items. An id that is
    // not listed keeps its null pointer.
    for (std::uint64_t id : ids) asked.emplace(id, nullptr);
    for (const model::Item& item : store.list.items())
        if (auto at = asked.find(item.id); at != asked.end()) at->second = &item;
    std::vector<const model::Item*> leaving;
    for (std::uint64_t id : ids) {
        auto at = asked.find(id);
        // The exchange leaves null behind, so an id asked for twice is taken only the first time.
        const model::Item* item = at == asked.end() ? nullptr : std::exchange(at->second, nullptr);
        // A set move_from marks a move still under way, and such a download stays listed.
        if (!item || store.jobs.has_task(id) || item->move_from) continue;
        if (item->torrent && ports.torrents->torrent_in_use(*item)) continue;
        leaving.push_back(item);
    }
    return leaving;
}

// Torrents count even though they get no delete entry, because their removal also needs to know
// which files other downloads own.
bool deletes_files(const model::Item& item) {
    return item.torrent || (!item.gallery && !item.zip);
}

// What the download's leaving hands over: its torrent to the session, its files to the deleter's entry.
std::optional<DeleteEntry> let_go(const Store& store, const model::Settings& settings, const CorePorts& ports,
                                  const model::Item& item, bool with_files, const OwnedFiles* others) {
    // Happens with or without file deletion, but only for items that are none of the special
    // kinds.
    if (settings.debrid_on && is_plain_link(item)) ports.debrid->remove_from_service_list(item.url);
    if (item.torrent) {
        // Only a deletion reads what the others own.
        std::vector<std::filesystem::path> claimed;
        if (with_files && others) claimed = others->inside(item.torrent->folder, item.dest);
        ports.torrents->remove_torrent(item, with_files, std::move(claimed));
        // No entry for a torrent: with_files went to the torrent port, which deals with the files.
        return std::nullopt;
    }
    if (!with_files || !deletes_files(item)) return std::nullopt;
    DeleteEntry entry = new_delete_entry(*store.jobs.paths, item, store.commands.folders, &settings);
    // Files that staying downloads own are recorded in the entry as ones to keep.
    if (others) entry.keep = others->kept_of(entry);
    return entry;
}

void forget_removed(const Store& store, const std::unordered_set<std::uint64_t>& gone) {
    Selection& selection = store.list.selection;
    std::erase_if(selection.selected, [&](std::uint64_t id) { return gone.contains(id); });
    // Focus and anchor are cleared separately, as either may name a removed download that was not
    // selected.
    if (selection.focus && gone.contains(*selection.focus)) selection.focus.reset();
    if (selection.anchor && gone.contains(*selection.anchor)) selection.anchor.reset();
    StartState& starting = store.commands.starting;
    // Clears the start records kept per id, so none of these four outlives its download.
    for (std::uint64_t id : gone) {
        starting.stopped_ids.erase(id);
        starting.stopping_ids.erase(id);
        starting.run_limits.erase(id);
        starting.limit_overrides.erase(id);
    }
}

}  // namespace

TakenOff take_downloads_off_list(const Store& store, const model::Settings& settings, const CorePorts& ports,
                                 std::span<const std::uint64_t> ids, bool with_files) {
    TakenOff taken;
    const std::vector<const model::Item*> leaving = leaving_downloads(store, ports, ids);
    if (leaving.empty()) return taken;
    std::unordered_set<std::uint64_t> gone;
    gone.reserve(leaving.size());
    // The full set must exist before ownership is read below. Two leaving downloads that share a
    // file then do not keep it alive for each other; only downloads that stay can.
    for (const model::Item* item : leaving) gone.insert(item->id);
    // The files of the downloads that stay, read once for the whole batch and only when files go.
    std::optional<OwnedFiles> others;
    if (with_files && std::ranges::any_of(leaving, [](const auto* item) { return deletes_files(*item); })) {
        others.emplace(store.list.items(), [&](const model::Item& item) { return !gone.contains(item.id); });
        taken.others_read = others->downloads();
    }
    for (const model::Item* item : leaving) {
        taken.ids.push_back(item->id);
        if (auto entry = let_go(store, settings, ports, *item, with_files, others ? &*others : nullptr))
            taken.entries.push_back(std::move(*entry));
    }
    // Must follow the loop: let_go reads the items through pointers that this call makes unusable.
    store.list.remove_items(gone);
    forget_removed(store, gone);
    return taken;
}

// None does not tell whether the download left: it is returned both for one that stayed and for
// one that left without an entry. A caller that needs to know must look the id up again.
std::optional<DeleteEntry> take_download_off_list(const Store& store, const model::Settings& settings,
                                                  const CorePorts& ports, std::uint64_t id, bool with_files) {
    const std::uint64_t ids[] = {id};
    TakenOff taken = take_downloads_off_list(store, settings, ports, ids, with_files);
    if (taken.entries.empty()) return std::nullopt;
    return std::move(taken.entries.front());
}

void replace_existing_download(const Store& store, const model::Settings& settings, const CorePorts& ports,
                               const Tell& tell, std::uint64_t id, bool with_companions) {
    const model::Item* item = store.list.find_item(id);
    if (!item || store.jobs.has_task(id) || item->move_from) return;
    // A torrent's files are the session's, dealt with by its removal.
    std::optional<DeleteEntry> entry;
    if (!item->torrent) {
        // Built while the item is still listed, since the entry takes its data from it. The item
        // is then taken off without files, and this entry alone carries the deletion.
        entry = new_delete_entry(*store.jobs.paths, *item, store.commands.folders, &settings);
        // Emptied before kept_for_others reads the entry, so the recorded files play no part in
        // that step.
        if (!with_companions) entry->recorded.clear();
        // Every other download's files, not only those before the first without a place.
        entry->keep = kept_for_others(*entry, store.list.items(), id);
    }
    (void)take_download_off_list(store, settings, ports, id, false);
    if (store.list.find_item(id) || !entry) return;  // skipped: its torrent is in use
    // Reached only once the download has left the list, so files of one that stayed are not
    // requested for deletion.
    std::vector<DeleteEntry> request;
    request.push_back(std::move(*entry));
    request_file_delete(store, ports.system, tell, std::move(request));
}

RemovedDownloads remove_list_downloads(const Store& store, const model::Settings& settings,
                                       const CorePorts& ports, const Tell& tell,
                                       const std::vector<std::uint64_t>& ids, bool with_files) {
    // The shown order has to be read before anything leaves, because repair_selection compares it
    // with the order afterwards to find the gap.
    std::vector<std::uint64_t> before = shown_ids(*ports.views);
    // Jobs naming a removed id go even when the download itself stays (it runs or moves).
    store.jobs.drop_jobs_for(ids);

    TakenOff taken = take_downloads_off_list(store, settings, ports, ids, with_files);
    // Requested after the items have left the list; the entries hold what the deletion needs.
    request_file_delete(store, ports.system, tell, std::move(taken.entries));

    repair_selection(store.list.selection, before, shown_ids(*ports.views));
    if (!taken.ids.empty())
        log::info(kLogTarget, "remove: " + std::to_string(taken.ids.size()) + " of " +
                                  std::to_string(ids.size()) + " download(s) off the list" +
                                  (with_files ? ", their files to the deleter" : ""));
    // Carries only the ids that really left, so running, moving, unknown or repeated ones are
    // missing from it.
    return RemovedDownloads{std::move(taken.ids), taken.others_read};
}

}  // namespace kzo::app
