/*
 * Builds the panel's plain row for a download from its item, the settings and, while a task exists
 * for it, live figures from the core.
 */
#include "app/core/intake/panel_rows.hpp"

#include "app/core/app_core.hpp"
#include "app/model/download_info.hpp"

namespace kzo::app {

double current_rate(const AppCore& core, std::uint64_t id) {
    if (!core.has_task(id)) return 0;
    auto run = core.tick.runs.find(id);
    // A task may have no run entry yet; its rate is then 0.
    return run == core.tick.runs.end() ? 0 : run->second.speed.shown_rate;
}

ipc::DownloadInfo plain_download_row(const AppCore& core, const model::Item& item, bool from_remote,
                                     std::optional<bool> exists) {
    // Stays empty without a task, so the row can tell idle from running at rate 0.
    std::optional<model::LiveTransfer> live;
    if (core.has_task(item.id)) {
        model::LiveTransfer transfer;
        transfer.speed = current_rate(core, item.id);
        transfer.done = item.downloaded;
        live = transfer;
    }
    return model::build_download_info(item, core.settings, from_remote, exists, live);
}

}  // namespace kzo::app
