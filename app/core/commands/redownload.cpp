/*
 * Restarts a plain download under its id and rewrites an item's path-dependent fields when its
 * file moves. A restart prepares the deletion of the old files, resets the item, requests the
 * deletion and only then starts the run. The path change works on the item alone and returns any
 * rename the torrent session still has to make.
 */
#include "app/core/commands/redownload.hpp"

#include <algorithm>
#include <vector>

#include "app/core/commands/deletion.hpp"
#include "app/core/commands/start_download.hpp"
#include "app/core/view/list/event_log.hpp"
#include "app/core/view/list/predicates.hpp"
#include "engine/paths/busy.hpp"
#include "i18n/translate.hpp"
#include "platform/text/text.hpp"

namespace kzo::app {

namespace {

namespace fs = std::filesystem;

// Component-wise, as path equality compares.
bool lies_under(const fs::path& path, const fs::path& folder, fs::path& rest) {
    auto p = path.begin();
    // Comparing whole components means /d/ab does not lie under /d/a. For /d/a/b/c under /d/a the
    // rest is b/c; equal paths succeed with an empty rest.
    for (auto f = folder.begin(); f != folder.end(); ++f, ++p)
        if (p == path.end() || *p != *f) return false;
    rest.clear();
    for (; p != path.end(); ++p) rest /= *p;
    return true;
}

}  // namespace

void restart_from_start(const Starter& st, const Tell& tell, std::uint64_t id) {
    const model::Item* item = st.store.list.find_item(id);
    if (!item || !is_plain_download(*item, st.store.jobs.has_task(id))) return;
    if (item->status == model::DownloadStatus::Complete)
        st.store.list.edit(id, [](model::Item& again) { again.replace_file = again.dest; });

    // Built before the edits below reset the item's state.
    DeleteEntry entry = new_delete_entry(*st.store.jobs.paths, *item);
    entry.keep = kept_for_others(entry, st.store.list.items(), id);
    // The new run waits on this hold before it claims its name, so it never meets the old files or the
    // deletion's own claim on the name.
    if (!item->dest.empty()) entry.busy = engine::hold_busy_path(*st.store.jobs.paths, item->dest);

    st.store.list.set_status(id, model::DownloadStatus::Stopped, "downloading again from the start");
    st.store.list.edit(id, [&](model::Item& again) {
        again.downloaded = 0;
        again.error.reset();
        again.testing = false;
        again.damaged = false;
        again.checksum_warning.reset();
        add_log_line(again, i18n::translate("Downloading again from the start"), *st.store.clock);
    });

    // Its extraction and archive test belong to the file that goes.
    const std::uint64_t ids[] = {id};
    st.store.jobs.drop_jobs_for(ids);

    std::vector<DeleteEntry> request;
    request.push_back(std::move(entry));
    // The entry carries the busy hold with it, so the request must be made before the start below.
    request_file_delete(st.store, st.ports.system, tell, std::move(request));
    start_download(st, id, true);
}

std::optional<std::string> set_download_path(model::Item& item, fs::path new_path) {
    // Copied because the comparisons below need the old path after other fields have changed.
    const fs::path old_path = item.dest;
    if (new_path.has_filename()) {
        std::string name = platform::lossy_utf8(new_path.filename().string());
        // A move to another folder under the same name leaves this flag as it was.
        if (name != item.file_name) item.name_from_url = false;
        item.file_name = std::move(name);
    }
    std::optional<std::string> torrent_rename;
    if (item.torrent) {
        // When the save folder is the download's own path, the whole folder moves. Otherwise the
        // folder is the parent: /d/a.mkv moved to /e/b.mkv gives folder /e and returns "b.mkv",
        // while /e/a.mkv returns none.
        if (item.torrent->folder.lexically_normal() == old_path.lexically_normal()) {
            item.torrent->folder = new_path;
        } else {
            if (new_path.has_parent_path()) item.torrent->folder = new_path.parent_path();
            const fs::path new_name = new_path.filename();
            if (new_name != old_path.filename() && !new_name.empty() &&
                platform::is_valid_utf8(new_name.string()))
                torrent_rename = new_name.string();
        }
    }
    if (item.written_files) {
        for (fs::path& written : *item.written_files) {
            fs::path rest;
            // An empty old path is excluded because every path would count as lying under it. An
            // empty rest takes new_path itself, since joining an empty part would add a trailing
            // separator.
            if (!old_path.empty() && lies_under(written, old_path, rest))
                written = rest.empty() ? new_path : new_path / rest;
        }
    }
    item.dest = std::move(new_path);
    item.moved_away = false;
    return torrent_rename;
}

}  // namespace kzo::app
