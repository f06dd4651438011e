#include "app/core/intake/answers/queries.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/core/categories/categories.hpp"
#include "app/core/commands/stop_commands.hpp"
#include "app/core/intake/answers/api_actions.hpp"
#include "app/core/intake/answers/download_rows.hpp"
#include "app/core/intake/answers/pairing.hpp"
#include "app/core/intake/answers/recent_downloads.hpp"
#include "app/core/intake/intake_context.hpp"
#include "app/core/intake/links/file_checks.hpp"
#include "app/core/intake/links/incoming_links.hpp"
#include "app/core/intake/video/video_lookups.hpp"
#include "i18n/translate.hpp"
#include "model/download_info.hpp"
#include "platform/text/text.hpp"

namespace kzo::app {

namespace {

std::string api_off() {
    return ipc::write_error_json("the automation API is off (kivodownloadmanager-cli api on)", "api-off");
}

std::string automation(IntakeState& intake, const CommandContext& cmd, const DownloadFolders& folders,
                       const ipc::IpcRequest& request) {
    if (!request.action) {
        if (request.query && *request.query == "list")
            return ipc::write_list_answer(list_answer(intake, cmd, folders, request.from_remote));
        return ipc::write_error_json("unknown query " + debug_notation(request.query), std::nullopt);
    }
    const std::string& action = *request.action;
    if (action == "start_queue" || action == "stop_queue") {
        std::optional<std::size_t> index;
        if (request.queue) {
            for (std::size_t q = 0; q < cmd.list.queues.size() && !index; ++q)
                if (cmd.list.queues[q].name == *request.queue) index = q;
        } else if (!cmd.list.queues.empty()) {
            index = 0;
        }
        if (!index) return answer_error_with_code("unknown-queue", "no such queue");
        if (action == "start_queue")
            start_queue_downloads(cmd, *index);
        else
            stop_queue_downloads(cmd, *index);
        return write_action_answer(ActionOutcome{});
    }
    auto outcome = api_download_action(intake, cmd, action, request.ids);
    if (!outcome) return ipc::write_error_json(outcome.error().error, outcome.error().code);
    return write_action_answer(*outcome);
}

}  // namespace

std::string debug_notation(const std::optional<std::string>& text) {
    return text ? "Some(" + platform::debug_quoted(*text) + ")" : "None";
}

ipc::ListAnswer list_answer(IntakeState& intake, const CommandContext& cmd, const DownloadFolders& folders,
                            bool from_remote) {
    ipc::ListAnswer answer;
    std::vector<std::optional<bool>> presence;
    if (!from_remote) {
        // Only finished files are looked up; the others report no presence at all.
        std::vector<std::filesystem::path> paths;
        for (const model::Item& item : cmd.list.items)
            if (item.status == model::DownloadStatus::Complete) paths.push_back(item.dest);
        presence = cached_presence(intake, *cmd.clock, cmd.runtime, paths);
    }
    std::size_t next_presence = 0;
    double speed = 0;
    for (const model::Item& item : cmd.list.items) {
        std::optional<bool> exists;
        if (!from_remote && item.status == model::DownloadStatus::Complete)
            exists = presence[next_presence++];
        answer.downloads.push_back(download_row(cmd.jobs, *cmd.settings, item, from_remote, exists));
        speed += live_speed(cmd.jobs, item);
    }
    answer.speed = whole_rate(speed);
    for (std::size_t q = 0; q < cmd.list.queues.size(); ++q)
        answer.queues.push_back(
            {cmd.list.queues[q].name, queue_is_running(cmd, q), cmd.list.queues[q].items});
    for (const model::CategoryKind& category : category_choices(*cmd.settings))
        answer.categories.push_back(
            {model::category_key(category, *cmd.settings), category_name(*cmd.settings, category)});
    answer.free = cached_free_space(intake, cmd, folders);
    return answer;
}

std::string answer_query(const IntakeContext& ctx, ipc::IpcRequest request) {
    if (request.from_remote) {
        if (!ctx.pass.cmd.settings->remote_on)
            return ipc::write_error_json("the remote control is off", "remote-off");
        if (request.url || request.torrent_file || request.torrent_data)
            return check_add_request(ctx.pass.cmd, ctx.folders(), std::move(request));
        return automation(ctx.intake, ctx.pass.cmd, ctx.folders(), request);
    }
    if (request.video_lookup || request.video_poll || request.video_pick)
        return answer_video_lookup(ctx.links(), request);
    if (request.recent) return answer_recent_downloads(ctx.intake, ctx.pass.cmd, *request.recent);
    // The browser panel's actions and the pairing code are the program's own faces (the host, the console
    // launcher), not the automation API: the switch does not hold them back.
    if (request.recent_act) return answer_recent_action(ctx.intake, ctx.pass.cmd, *request.recent_act);
    if (request.pair) return write_pair_answer(ctx.intake.remote_control.get());
    if (request.api) {
        change_settings(ctx.pass.cmd, [&](model::Settings& s) { s.automation_api = *request.api; });
        return *request.api ? R"({"api":true})" : R"({"api":false})";
    }
    // An assistant's add is carried out here so its real outcome is its answer, and only with the switch on.
    if (request.url && request.assistant) {
        if (!ctx.pass.cmd.settings->automation_api) return api_off();
        return check_add_request(ctx.pass.cmd, ctx.folders(), std::move(request));
    }
    if (request.url && request.checksum) {
        if (auto checksum = request_checksum(request); !checksum)
            return answer_error_with_code(checksum.error().code, checksum.error().message);
        // Without a window the add is carried out here, so its real outcome is the answer.
        if (auto answer = take_incoming_links(ctx, std::move(request))) return *answer;
        return write_added_answer(AddedAnswer{std::nullopt, false});
    }
    if (!ctx.pass.cmd.settings->automation_api) return api_off();
    return automation(ctx.intake, ctx.pass.cmd, ctx.folders(), request);
}

}  // namespace kzo::app
