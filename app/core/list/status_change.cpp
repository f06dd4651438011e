#include "app/core/list/status_change.hpp"

#include "platform/runtime/log.hpp"

namespace kzo::app {

namespace {

constexpr std::string_view kLogTarget = "kzo_app::list";

}  // namespace

std::string_view status_name(model::DownloadStatus status) {
    // The list file's own names for the statuses.
    for (const auto& v : json::Enumeration<model::DownloadStatus>::variants)
        if (v.value == status) return v.name;
    return "Queued";
}

void apply_status(model::Item& item, model::DownloadStatus status, std::string_view why,
                  std::chrono::system_clock::time_point now) {
    const model::DownloadStatus from = item.status;
    item.status = status;
    if (status == model::DownloadStatus::Downloading) {
        item.error.reset();
        item.last_try = model::time_text(now);
    } else if (status == model::DownloadStatus::Error) {
        if (!why.empty()) item.error = std::string(why);
        if (from != model::DownloadStatus::Downloading) item.last_try = model::time_text(now);
    }
    if (from == status) return;
    std::string line = "download " + std::to_string(item.id) + ": [" + std::string(status_name(from)) +
                       "] -> [" + std::string(status_name(status)) + "]";
    if (!why.empty()) line += ": " + std::string(why);
    log::debug(kLogTarget, line);
}

}  // namespace kzo::app
