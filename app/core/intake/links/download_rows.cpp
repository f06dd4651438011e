#include "app/core/intake/links/download_rows.hpp"

#include "app/core/intake/intake_context.hpp"
#include "app/core/view/list/live_row.hpp"
#include "model/download_info.hpp"

namespace kzo::app {

namespace {

std::optional<model::LiveTransfer> live_transfer(const JobState& jobs, const model::Item& item) {
    auto task = jobs.tasks.find(item.id);
    if (task == jobs.tasks.end()) return std::nullopt;
    model::LiveTransfer live;
    live.done = item.downloaded;
    live.can_estimate = false;
    std::optional<engine::Snapshot> snapshot;
    if (const auto& handle = task->second.download)
        snapshot = engine::download_snapshot(*handle);
    else if (task->second.other)
        // A torrent's figures from its session's table: the run's own snapshot belongs to the tick.
        snapshot = task->second.other->live_snapshot();
    if (snapshot) {
        // Speed and time left come from the run alone; the torrent's peer figures are not asked for here.
        LiveRow row = live_row_of(item, ItemRuntime{}, *snapshot);
        live.speed = row.speed;
        live.done = snapshot->bytes_done;
        // Past its data phase the estimate means nothing.
        live.can_estimate = row.seconds_left.has_value();
    }
    return live;
}

}  // namespace

ipc::DownloadInfo download_row(const JobState& jobs, const model::Settings& settings, const model::Item& item,
                               bool from_remote, std::optional<bool> exists) {
    return model::build_download_info(item, settings, from_remote, exists, live_transfer(jobs, item));
}

std::uint64_t whole_rate(double rate) {
    if (!(rate > 0)) return 0;
    if (rate >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(rate);
}

double live_speed(const JobState& jobs, const model::Item& item) {
    auto live = live_transfer(jobs, item);
    return live ? live->speed : 0;
}

std::string answer_error_with_code(std::string_view code, std::string_view text) {
    return ipc::write_error_json(text, std::string(code));
}

std::optional<std::uint64_t> first_idle_id(std::vector<std::uint64_t>::const_iterator& next,
                                           std::vector<std::uint64_t>::const_iterator end,
                                           const ListState& list, const JobState& jobs) {
    for (; next != end; ++next) {
        const std::uint64_t id = *next;
        bool listed = false;
        for (const model::Item& item : list.items()) listed = listed || item.id == id;
        if (listed && !jobs.has_task(id)) return id;
    }
    return std::nullopt;
}

}  // namespace kzo::app
