/*
 * Reads limiter, main queue and unfinished tasks from the core's state and pushes them into the
 * menu, reporting any change.
 */
#include "app/core/desktop/tray_downloads.hpp"

namespace kzo::app {

std::vector<TrayDownload> tray_running_downloads(const ListState& list, const JobState& jobs) {
    std::vector<TrayDownload> out;
    for (const auto& it : list.items()) {
        const auto task = jobs.tasks.find(it.id);
        if (task != jobs.tasks.end() && !task->second.ended()) out.push_back({it.id, it.file_name});
    }
    return out;
}

bool sync_tray_menu(TrayMenu& menu, const ListState& list, const JobState& jobs,
                    const model::Settings& settings) {
    // Each result is stored first; chaining the calls with || would skip later syncs after one
    // change.
    const bool limiter = menu.sync_limiter(settings.speed_limit_on);
    std::optional<bool> running;
    // Without queues this stays empty; a missing flag counts as stopped.
    if (!list.queues().empty()) running = !list.queue_running.empty() && list.queue_running[0];
    const bool queue = menu.sync_queue(running);
    const bool downloads = menu.sync_downloads(tray_running_downloads(list, jobs));
    return limiter || queue || downloads;
}

}  // namespace kzo::app
