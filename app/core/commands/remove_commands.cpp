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

std::vector<std::uint64_t> shown_ids(CoreViews& views) {
    return views.visible_ids();
}

void remove_downloads_command(const Store& store, const model::Settings& settings, const CorePorts& ports,
                              const Tell& tell, std::vector<std::uint64_t> ids, bool with_files) {
    std::vector<const model::Item*> chosen;
    for (std::uint64_t id : ids)
        if (const model::Item* item = store.list.find_item(id)) chosen.push_back(item);
    if (chosen.empty()) return;
    if (with_files || settings.confirm_delete) {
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
        store.commands.delete_confirmation = std::move(question);
        return;
    }
    std::vector<std::uint64_t> collected;
    for (const model::Item* item : chosen) collected.push_back(item->id);
    (void)remove_after_stopping(store, settings, ports, tell, std::move(collected), false);
}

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
        const bool still_running = std::any_of(batch->ids.begin(), batch->ids.end(),
                                               [&](auto id) { return store.jobs.has_task(id); });
        if (still_running) {
            ++batch;
            continue;
        }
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
    remove_downloads_command(store, settings, ports, tell, std::move(ids), false);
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

std::optional<DeleteEntry> take_download_off_list(const Store& store, const model::Settings& settings,
                                                  const CorePorts& ports, std::uint64_t id, bool with_files) {
    const model::Item* found = store.list.find_item(id);
    if (!found || store.jobs.has_task(id) || found->move_from) return std::nullopt;
    const model::Item& item = *found;
    if (item.torrent && ports.torrents->torrent_in_use(item)) return std::nullopt;

    std::vector<std::filesystem::path> others = files_owned_by_others(store.list.items(), id);
    if (settings.debrid_on && is_plain_link(item)) ports.debrid->remove_from_service_list(item.url);

    std::optional<DeleteEntry> entry;
    if (item.torrent) {
        ports.torrents->remove_torrent(item, with_files, others);
    } else if (with_files && !item.gallery && !item.zip) {
        entry = new_delete_entry(*store.jobs.paths, item, store.commands.folders, &settings);
        entry->keep = std::move(others);
    }

    store.list.remove_item(id);
    std::erase(store.list.selection.selected, id);
    if (store.list.selection.focus == id) store.list.selection.focus.reset();
    if (store.list.selection.anchor == id) store.list.selection.anchor.reset();
    store.commands.starting.stopped_ids.erase(id);
    store.commands.starting.stopping_ids.erase(id);
    store.commands.starting.run_limits.erase(id);
    store.commands.starting.limit_overrides.erase(id);
    return entry;
}

void replace_existing_download(const Store& store, const model::Settings& settings, const CorePorts& ports,
                               const Tell& tell, std::uint64_t id, bool with_companions) {
    const model::Item* item = store.list.find_item(id);
    if (!item || store.jobs.has_task(id) || item->move_from) return;
    // Every other download's files, not only those before the first without a place.
    std::vector<std::filesystem::path> keep = files_owned_by_others(store.list.items(), id);
    // A torrent's files are the session's, dealt with by its removal.
    std::optional<DeleteEntry> entry;
    if (!item->torrent) {
        entry = new_delete_entry(*store.jobs.paths, *item, store.commands.folders, &settings);
        if (!with_companions) entry->recorded.clear();
        entry->keep = std::move(keep);
    }
    (void)take_download_off_list(store, settings, ports, id, false);
    if (store.list.find_item(id) || !entry) return;  // skipped: its torrent is in use
    std::vector<DeleteEntry> request;
    request.push_back(std::move(*entry));
    request_file_delete(store, ports.system, tell, std::move(request));
}

void remove_list_downloads(const Store& store, const model::Settings& settings, const CorePorts& ports,
                           const Tell& tell, const std::vector<std::uint64_t>& ids, bool with_files) {
    std::vector<std::uint64_t> before = shown_ids(*ports.views);
    // Jobs naming a removed id go even when the download itself stays (it runs or moves).
    store.jobs.drop_jobs_for(ids);

    std::vector<DeleteEntry> entries;
    for (std::uint64_t id : ids)
        if (auto entry = take_download_off_list(store, settings, ports, id, with_files))
            entries.push_back(std::move(*entry));
    request_file_delete(store, ports.system, tell, std::move(entries));

    repair_selection(store.list.selection, before, shown_ids(*ports.views));
}

}  // namespace kzo::app
