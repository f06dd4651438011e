/*
 * Turns the saved download list into a usable list in memory at program start. load_list_at_start
 * tries the list file, then its backups 0 to 2, then falls back to an empty default, and whichever
 * it ends with goes through repair_loaded_list. A list that can be opened but doesn't parse is
 * moved aside; one that can't be opened or moved is marked unreadable and stays in place.
 * load_settings_at_start walks the same files for the settings alone and changes nothing on disk.
 */
#include "app/model/load_at_start.hpp"

#include <algorithm>
#include <system_error>

#include "app/model/builtin_lists.hpp"
#include "app/model/list_file.hpp"
#include "platform/fs_helpers.hpp"
#include "platform/log.hpp"
#include "safesave/rename.hpp"

namespace kzo::model {

namespace fs = std::filesystem;

Queue builtin_queue(bool sync) {
    Queue q;
    q.name = std::string(sync ? kSyncQueueName : kMainQueueName);
    q.files_at_once = 4;
    q.sync = sync;
    return q;
}

namespace {

// Moves a list that did not read out of the way under a name no earlier kept copy has.
std::optional<fs::path> keep_aside(const fs::path& list, const platform::Clock& clock) {
    auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(clock.system_now().time_since_epoch()).count();
    // The name is asked for once per attempt, so a taken name leads to the next one: with attempt
    // 1 in use, the copy gets attempt 2 of the same second.
    auto moved =
        safesave::move_aside(list, [&](int attempt) { return corrupt_copy_path(list, seconds, attempt); });
    if (moved) return *moved;
    log::warn(kListLogTarget, "the list file can't be moved aside (" + moved.error().text + ")");
    return std::nullopt;
}

// The settings have to be in place before the repair, which checks the items' categories against
// them. The file's own version goes along because one repair depends on it.
void take(LoadedList& out, ListFile&& file, fs::path source) {
    out.settings = std::move(file.settings);
    out.items = std::move(file.items);
    out.queues = std::move(file.queues);
    out.saved_columns = std::move(file.columns);
    out.next_id = file.next_id;
    out.source = std::move(source);
    repair_loaded_list(out, file.version);
}

}  // namespace

void repair_loaded_list(LoadedList& list, std::uint32_t version) {
    std::vector<std::uint32_t> user_categories;
    for (const CustomCategory& c : list.settings.custom_categories) user_categories.push_back(c.id);
    for (Item& item : list.items) {
        item.run.referer = item.referer;
        if (item.torrent && is_magnet(item.url)) {
            // The mark in the address and the create_subfolder flag must agree, and whichever says
            // "no subfolder" wins: a marked address turns the flag off, and a flag that is already
            // off marks the address.
            if (is_magnet_direct(item.url))
                item.torrent->create_subfolder = false;
            else if (!item.torrent->create_subfolder)
                item.url = mark_magnet_direct(item.url);
        }
        // Nothing is transferring for a list that was just read, so an item saved in the middle of
        // a download comes back as stopped.
        if (item.status == DownloadStatus::Downloading) item.status = DownloadStatus::Stopped;
        // A torrent's category is forced whatever was saved. A custom category whose id the
        // settings no longer hold falls back to the default one.
        if (item.torrent) {
            item.category = CategoryKind{Category::Torrents, 0};
        } else if (item.category.kind == Category::Custom &&
                   std::find(user_categories.begin(), user_categories.end(), item.category.id) ==
                       user_categories.end()) {
            item.category = CategoryKind{};
        }
    }
    // The version decides here: a 1 in a version 1 list becomes 4, while a 1 in a version 2 list
    // is kept.
    if (version < 2) {
        for (Queue& q : list.queues)
            if (q.files_at_once == 1) q.files_at_once = 4;
    }
    // The built-in queues are added only when missing: a queue the user has is never dropped.
    auto named = [&](std::string_view name) {
        return std::any_of(list.queues.begin(), list.queues.end(),
                           [&](const Queue& q) { return q.name == name; });
    };
    // The main queue goes to the front and the sync queue to the end, so a list with only "Mine"
    // becomes main, "Mine", sync.
    if (!named(kMainQueueName)) list.queues.insert(list.queues.begin(), builtin_queue(false));
    if (!named(kSyncQueueName)) list.queues.push_back(builtin_queue(true));
    upgrade_builtin_lists(list.settings);
    list.layout = apply_saved_layout(list.saved_columns);
    if (list.next_id == 0) list.next_id = 1;
}

LoadedList load_list_at_start(const std::optional<fs::path>& list_path_in, const platform::Clock& clock) {
    LoadedList out;
    std::optional<fs::path> list_path = list_path_in ? list_path_in : list_file_path();
    if (!list_path) {
        repair_loaded_list(out, kListFileVersion);
        return out;
    }
    const fs::path& list = *list_path;
    // Looked up before the list is read, so the early return for a good list reports the held list
    // too.
    if (std::error_code ec; fs::exists(held_list_path(list), ec)) out.held_list = held_list_path(list);

    auto bytes = platform::read_file(list);
    if (bytes) {
        if (auto file = read_list_file(*bytes)) {
            take(out, std::move(*file), list);
            return out;
        } else {
            log::warn(kListLogTarget, "the list file doesn't read (" + file.error().text() + ")");
        }
        if (auto kept = keep_aside(list, clock)) {
            out.kept_copy = kept;
        } else {
            // It cannot be moved: it stays where it is and this run never writes over it.
            mark_list_unreadable(list);
            out.list_protected = true;
        }
    } else if (bytes.error().kind != platform::IoErrorKind::NotFound) {
        // A missing list is no error and leaves the path free to write. With any other error a
        // list may well be there, so it is protected from this run's saves.
        log::warn(kListLogTarget,
                  "the list file can't be read (" + bytes.error().text + "); it is kept as it is");
        mark_list_unreadable(list);
        out.list_protected = true;
    }

    // The first backup that parses wins; those that don't open or parse are passed over and left
    // where they are.
    for (int n = 0; n <= 2; ++n) {
        fs::path backup = backup_path(list, n);
        auto backup_bytes = platform::read_file(backup);
        if (!backup_bytes) continue;
        if (auto file = read_list_file(*backup_bytes)) {
            take(out, std::move(*file), backup);
            break;
        }
    }
    if (!out.source) repair_loaded_list(out, kListFileVersion);

    if (out.kept_copy)
        out.notice = "The download list could not be read; it was kept as " + out.kept_copy->string() + ".";
    else if (out.list_protected)
        out.notice = "The download list " + list.string() +
                     " could not be opened; it is left as it is, and this session's list is saved to " +
                     held_list_path(list).string() + ".";
    if (out.held_list) {
        if (!out.notice.empty()) out.notice += " ";
        out.notice +=
            "A list saved while the download list could not be opened is at " + out.held_list->string() + ".";
    }
    return out;
}

std::optional<Settings> load_settings_at_start(const std::optional<fs::path>& list_path_in) {
    std::optional<fs::path> list_path = list_path_in ? list_path_in : list_file_path();
    if (!list_path) return std::nullopt;
    // Here -1 stands for the list itself, so it is tried before backups 0, 1 and 2.
    for (int n = -1; n <= 2; ++n) {
        fs::path p = n < 0 ? *list_path : backup_path(*list_path, n);
        auto bytes = platform::read_file(p);
        if (!bytes) continue;
        if (auto s = read_list_settings_text(*bytes)) return std::move(*s);
    }
    return std::nullopt;
}

}  // namespace kzo::model
