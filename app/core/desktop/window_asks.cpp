/*
 * Answers requests about one download by its id, and an id no longer in the list is quietly
 * ignored. Files go to the desktop port or to the job workers, a waiting download is marked
 * through the list's edit, and progress windows are entries kept in the start state.
 */
#include "app/core/desktop/window_asks.hpp"

#include <algorithm>
#include <utility>

#include "app/core/setup/desktop_files.hpp"
#include "app/core/view/list/event_log.hpp"
#include "i18n/translate.hpp"

namespace kzo::app {

void open_download_file(const ListState& list, DesktopPort& desktop, JobState& jobs, std::uint64_t id,
                        FileAction action) {
    const model::Item* item = list.find_item(id);
    if (item == nullptr) return;
    switch (action) {
        case FileAction::Open:
            if (item->status == model::DownloadStatus::Complete)
                (void)desktop.open_file(item->dest, item->moved_away);
            return;
        case FileAction::FollowedOpen:
            if (item->status == model::DownloadStatus::Complete)
                (void)desktop.open_file_and_follow(item->dest, item->moved_away);
            return;
        // Unlike the two opens above, this and the folder case take a download in any status.
        case FileAction::OpenWith:
            open_with_on_thread(jobs.workers, item->dest, item->moved_away);
            return;
        case FileAction::ShowInFolder:
            show_in_folder_on_thread(jobs.workers, item->dest, item->moved_away);
            return;
    }
}

void wait_for_new_address(ListState& list, const JobState& jobs, std::uint64_t id) {
    const model::Item* item = list.find_item(id);
    if (item == nullptr || jobs.has_task(id) || item->status == model::DownloadStatus::Complete ||
        item->waits_for_address)
        return;
    // The log line and the flag are set in one edit; the flag then stops a repeated call at the
    // check above.
    list.edit(id, [](model::Item& waiting) {
        add_log_line(waiting, i18n::translate("Waiting for a new address from the browser"));
        waiting.waits_for_address = true;
    });
}

bool show_progress_window(const ListState& list, StartState& starting, const model::Settings& settings,
                          std::uint64_t id) {
    if (list.find_item(id) == nullptr) return false;
    auto& windows = starting.progress_windows;
    const auto open = std::ranges::find(windows, id, &ProgressWindowState::id);
    // Clears hidden and returns the opposite of its old value: a hidden window gives false, a
    // visible one true.
    if (open != windows.end()) return !std::exchange(open->hidden, false);
    ProgressWindowState state;
    state.id = id;
    state.show_complete = settings.show_complete;
    windows.push_back(state);
    return false;
}

}  // namespace kzo::app
