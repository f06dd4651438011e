/*
 * Turns one request into one JSON answer line by testing its members in a fixed order. Requests
 * from a phone branch off first and depend on the remote switch alone. Local requests pass the
 * members that work without the automation switch before they reach it. What is left goes to a
 * shared dispatcher for the list query, the queue actions and the actions by id. Building a list
 * also goes through the caches for file presence and free space in the intake state.
 */
#include "app/core/intake/answers/queries.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/core/commands/stop_commands.hpp"
#include "app/core/intake/answers/recent_downloads.hpp"
#include "app/core/intake/handoffs/incoming_links.hpp"
#include "app/core/intake/intake_context.hpp"
#include "app/core/intake/links/api_actions.hpp"
#include "app/core/intake/links/download_rows.hpp"
#include "app/core/intake/links/file_checks.hpp"
#include "app/core/intake/video/video_lookups.hpp"
#include "app/core/view/categories/categories.hpp"
#include "app/core/view/options/pairing.hpp"
#include "i18n/translate.hpp"
#include "model/download_info.hpp"
#include "platform/text/text.hpp"

namespace kzo::app {

namespace {

std::string api_off() {
    return ipc::write_error_json("the automation API is off (kivodownloadmanager-cli api on)", "api-off");
}

// Tests no switch itself, so a caller must have checked the remote or the automation switch first.
// When a request carries both an action and a query, the action wins.
std::string automation(IntakeState& intake, const Starter& st, const Tell& tell,
                       const DownloadFolders& folders, const ipc::IpcRequest& request) {
    if (!request.action) {
        if (request.query && *request.query == "list")
            return ipc::write_list_answer(
                list_answer(intake, st.store, st.reach, st.settings, folders, request.from_remote));
        return ipc::write_error_json("unknown query " + debug_notation(request.query), std::nullopt);
    }
    const std::string& action = *request.action;
    if (action == "start_queue" || action == "stop_queue") {
        // Stays empty when the named queue is missing or there are no queues at all, and both end
        // as "unknown-queue". With two queues of one name the first is taken, because the loop
        // stops once index is set.
        std::optional<std::size_t> index;
        if (request.queue) {
            for (std::size_t q = 0; q < st.store.list.queues().size() && !index; ++q)
                if (st.store.list.queues()[q].name == *request.queue) index = q;
        } else if (!st.store.list.queues().empty()) {
            index = 0;
        }
        if (!index) return answer_error_with_code("unknown-queue", "no such queue");
        if (action == "start_queue")
            start_queue_downloads(st.store, st.settings.now(), st.ports, tell, *index);
        else
            stop_queue_downloads(st.store, *index);
        return write_action_answer(ActionOutcome{});
    }
    auto outcome = api_download_action(intake, st, tell, action, request.ids);
    if (!outcome) return ipc::write_error_json(outcome.error().error, outcome.error().code);
    return write_action_answer(*outcome);
}

// The desktop's file-type pictures, when the program has them.
BrowserIcons panel_icons(const LinkParts& links) {
    // The local shared_ptr keeps the desktop alive during the call. The empty BrowserIcons
    // returned without one makes answer_recent_downloads leave out keys and pictures.
    const std::shared_ptr<DesktopPort> desktop = links.starter().ports.desktop;
    return desktop ? desktop->browser_icons() : BrowserIcons{};
}

}  // namespace

std::string debug_notation(const std::optional<std::string>& text) {
    return text ? "Some(" + platform::debug_quoted(*text) + ")" : "None";
}

ipc::ListAnswer list_answer(IntakeState& intake, const Store& store, const Reach& reach,
                            const SettingsDoor& settings, const DownloadFolders& folders, bool from_remote) {
    ipc::ListAnswer answer;
    std::vector<std::optional<bool>> presence;
    if (!from_remote) {
        // Only finished files are looked up; the others report no presence at all.
        std::vector<std::filesystem::path> paths;
        for (const model::Item& item : store.list.items())
            if (item.status == model::DownloadStatus::Complete) paths.push_back(item.dest);
        presence = cached_presence(intake, *store.clock, reach.runtime, paths);
    }
    // Walks presence, which holds one entry for each finished item in list order. With finished,
    // unfinished, finished, the first item reads presence[0] and the third presence[1]. Both loops
    // must therefore use the same condition and order, or files get each other's result.
    std::size_t next_presence = 0;
    double speed = 0;
    for (const model::Item& item : store.list.items()) {
        std::optional<bool> exists;
        if (!from_remote && item.status == model::DownloadStatus::Complete)
            exists = presence[next_presence++];
        answer.downloads.push_back(download_row(store.jobs, settings.now(), item, from_remote, exists));
        speed += live_speed(store.jobs, item);
    }
    // The rates are summed as fractions and made whole once, so the parts below one of the single
    // downloads still count.
    answer.speed = whole_rate(speed);
    for (std::size_t q = 0; q < store.list.queues().size(); ++q)
        answer.queues.push_back(
            {store.list.queues()[q].name, queue_is_running(store, q), store.list.queues()[q].items});
    for (const model::CategoryKind& category : category_choices(settings.now()))
        answer.categories.push_back(
            {model::category_key(category, settings.now()), category_name(settings.now(), category)});
    answer.free = cached_free_space(intake, reach, settings, *store.clock, folders);
    return answer;
}

std::string answer_query(const LinkParts& links, ipc::IpcRequest request) {
    // Has to stay the first test: a phone must not reach the branches below, which change the
    // switch or show the pairing code. A phone that sends "api" falls through to automation and
    // gets "unknown query None".
    if (request.from_remote) {
        if (!links.settings.now().remote_on)
            return ipc::write_error_json("the remote control is off", "remote-off");
        if (request.url || request.torrent_file || request.torrent_data)
            return check_add_request(links.starter(), links.tell, links.folders, std::move(request));
        return automation(links.intake, links.starter(), links.tell, links.folders, request);
    }
    if (request.video_lookup || request.video_poll || request.video_pick)
        return answer_video_lookup(links, request);
    if (request.recent)
        return answer_recent_downloads(links.intake, links.store, links.settings.now(), links.reach.runtime,
                                       *request.recent, panel_icons(links));
    // The browser panel's actions and the pairing code are the program's own faces (the host, the console
    // launcher), not the automation API: the switch does not hold them back.
    if (request.recent_act)
        return answer_recent_action(links.intake, links.starter(), links.tell, *request.recent_act);
    if (request.pair) return write_pair_answer(links.intake.remote_control.get());
    if (request.api) {
        // The answer repeats the requested value, also when the switch already stood that way.
        change_settings(links.settings, [&](model::Settings& s) { s.automation_api = *request.api; });
        return *request.api ? R"({"api":true})" : R"({"api":false})";
    }
    // An assistant's add is carried out here so its real outcome is its answer, and only with the switch on.
    if (request.url && request.assistant) {
        // This branch comes before the checksum one, which does not look at the switch. In the
        // other order an assistant could add with the API off just by sending a checksum.
        if (!links.settings.now().automation_api) return api_off();
        return check_add_request(links.starter(), links.tell, links.folders, std::move(request));
    }
    if (request.url && request.checksum) {
        // Parsed here only to refuse an unreadable checksum before anything is added; the request
        // itself is passed on with its text.
        if (auto checksum = request_checksum(request); !checksum)
            return answer_error_with_code(checksum.error().code, checksum.error().message);
        // Without a window the add is carried out here, so its real outcome is the answer.
        if (auto answer = take_incoming_links(links, std::move(request))) return *answer;
        // Reached when the links were taken without an immediate outcome, so there is no id to
        // report.
        return write_added_answer(AddedAnswer{std::nullopt, false});
    }
    if (!links.settings.now().automation_api) return api_off();
    return automation(links.intake, links.starter(), links.tell, links.folders, request);
}

}  // namespace kzo::app
