/*
 * Answers the browser panel: one function turns the download list into a searched, filtered and
 * limited selection with optional type pictures, the other carries out one button press. Listing
 * also asks for the presence of the finished files it shows, and open, copy and share consult that
 * same cache before they touch the desktop. Pause, resume, remove and delete run through the
 * automation actions, whose detailed outcome is cut down to a one-word reason for the panel.
 */
#include "app/core/intake/answers/recent_downloads.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "app/core/commands/redownload.hpp"
#include "app/core/intake/intake_context.hpp"
#include "app/core/intake/links/api_actions.hpp"
#include "app/core/intake/links/download_rows.hpp"
#include "app/core/intake/links/file_checks.hpp"
#include "app/core/ports/hand_off_failure.hpp"
#include "app/core/view/list/predicates.hpp"
#include "model/download_info.hpp"
#include "platform/files/known_folders.hpp"
#include "platform/files/test_hooks.hpp"
#include "platform/runtime/log.hpp"
#include "platform/text/text.hpp"

namespace kzo::app {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kLogTarget = "kzo_app::app";

std::string answer(bool done, std::optional<std::string> why = std::nullopt) {
    return model::write_act_answer(model::RecentActAnswer{done, std::move(why)});
}
std::string refused(std::string why) {
    return answer(false, std::move(why));
}

// An action by id through the automation actions, its outcome as the panel's reason.
std::string by_action(IntakeState& intake, const Starter& st, const Tell& tell, std::string_view action,
                      std::uint64_t id) {
    auto outcome = api_download_action(intake, st, tell, action, {id});
    if (!outcome) return refused("unknown");
    if (std::ranges::find(outcome->done, id) != outcome->done.end()) return answer(true);
    for (const SkippedId& skipped : outcome->skipped) {
        if (skipped.id != id) continue;
        // Compared with the exact text the automation action gives. If that wording changes, a
        // vanished download is reported as "cant" instead of "gone".
        if (skipped.why == "no such download") return refused("gone");
        return refused("cant");
    }
    // The id is in neither list, so nothing is known about what happened to it.
    return refused("unknown");
}

void log_offscreen(std::string_view what, const fs::path& file) {
    log::info(kLogTarget,
              "browser integration: " + std::string(what) + " (off-screen, not opened): " + file.string());
}

// Copy and share: a failure is only "failed" to the panel; it is worded for the log.
std::string file_outcome(std::string_view what, const fs::path& file,
                         const std::expected<void, HandOffFailure>& done) {
    if (done) return answer(true);
    log::warn(kLogTarget, "browser integration: " + std::string(what) + " of " + file.string() +
                              " failed: " + hand_off_log_text(done.error()));
    return refused("failed");
}

}  // namespace

std::string panel_icon_key(std::string_view file_name) {
    // The folder part is cut off first, with either kind of slash, so that a dot in a folder name
    // is not taken for the file's: "v1.2/readme" gives "_", not "2/readme".
    const auto slash = file_name.find_last_of("/\\");
    const std::string_view name = slash == std::string_view::npos ? file_name : file_name.substr(slash + 1);
    const auto dot = name.rfind('.');
    // "Movie.MKV" gives "mkv" and "a.tar.gz" gives "gz". "README", ".bashrc" and "name." have no
    // usable extension and give "_".
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size() || name.size() - dot - 1 > 16)
        return "_";
    return platform::to_ascii_lower(name.substr(dot + 1));
}

namespace {

// One size per answer: the panel's, held to 16 to 64 pixels.
std::uint32_t panel_icon_px(std::uint32_t px) {
    return std::clamp<std::uint32_t>(px, 16, 64);
}

void add_panel_icons(model::RecentAnswer& recent, const ipc::RecentAsk& ask, const BrowserIcons& icons) {
    const std::uint32_t px = panel_icon_px(ask.px);
    for (ipc::DownloadInfo& row : recent.downloads) {
        // Only a finished file has a type the panel can show; other rows stay bare.
        if (row.status != "Complete") continue;
        std::string key = panel_icon_key(row.file);
        row.icon = key;
        // A picture is sent once per answer however many rows share its key, and not at all when
        // the panel says it has it. The row keeps its key in either case.
        if (recent.icons.contains(key) || std::ranges::find(ask.have, key) != ask.have.end()) continue;
        // A picture that is not ready leaves the map without the key, so a later row of the same
        // type asks again. The key may be moved here because the row took its own copy.
        if (auto picture = icons(key, px)) recent.icons.emplace(std::move(key), std::move(*picture));
    }
}

}  // namespace

bool panel_test_run() {
    static const bool on = platform::test_hook_set("KZO_TEST_ACTIVE");
    return on;
}

std::string answer_recent_downloads(IntakeState& intake, const Store& store, const model::Settings& settings,
                                    const std::shared_ptr<platform::Runtime>& runtime,
                                    const ipc::RecentAsk& ask, const BrowserIcons& icons) {
    std::vector<ipc::DownloadInfo> rows;
    rows.reserve(store.list.items().size());
    // The selection below can drop and reorder rows, so the destination is found again by id and
    // not by position.
    std::map<std::uint64_t, fs::path> paths;
    double speed = 0;
    for (const model::Item& item : store.list.items()) {
        rows.push_back(download_row(store.jobs, settings, item, false, std::nullopt));
        paths.emplace(item.id, item.dest);
        // Summed over the whole list, so the panel's total does not depend on its search, filter
        // or limit.
        speed += live_speed(store.jobs, item);
    }
    model::RecentAnswer recent = model::select_recent(
        std::move(rows), ask.search, ask.filter,
        static_cast<std::size_t>(std::min<std::uint64_t>(ask.limit, model::kRecentLimit)), whole_rate(speed));

    // The panel's rows carry no presence; asking keeps the cache fresh for its actions' "missing".
    std::vector<fs::path> finished_paths;
    for (const ipc::DownloadInfo& row : recent.downloads)
        if (row.status == "Complete") finished_paths.push_back(paths[row.id]);
    if (!finished_paths.empty()) (void)cached_presence(intake, *store.clock, runtime, finished_paths);
    // Without an icon service (the headless server) rows carry no icon key and the answer no pictures.
    if (icons) add_panel_icons(recent, ask, icons);
    recent.share = true;
    return model::fit_recent_summary(recent);
}

std::string answer_recent_action(IntakeState& intake, const Starter& st, const Tell& tell,
                                 const ipc::RecentAct& act) {
    DesktopPort& desktop = *st.ports.desktop;
    // Comes before the lookup by id because this action concerns the whole list and needs no valid
    // id.
    if (act.act == "clear-done") {
        std::vector<std::uint64_t> ids;
        for (const model::Item& item : st.store.list.items())
            if (item.status == model::DownloadStatus::Complete && !st.store.jobs.has_task(item.id))
                ids.push_back(item.id);
        // Only an error of the action as a whole counts as "failed"; single ids it skipped still
        // give a done answer.
        return api_download_action(intake, st, tell, "remove", ids) ? answer(true) : refused("failed");
    }
    const model::Item* item = st.store.list.find_item(act.id);
    if (!item) return refused("gone");
    const bool complete = item->status == model::DownloadStatus::Complete;
    const fs::path file = item->dest;

    if (act.act == "open") {
        if (!complete) return refused("cant");
        if (file_unavailable(cached_presence_of(intake, file), file)) return refused("missing");
        // Tested after the refusals above, so a test run gets the same "cant" and "missing"
        // answers and only the opening itself is left out.
        if (desktop.test_run()) {
            log_offscreen("open", file);
            return answer(true);
        }
        return desktop.open_file(file, item->moved_away) ? answer(true) : refused("unknown");
    }
    // Unlike open, this does not ask for a finished file, so the folder of an unfinished download
    // can be shown too.
    if (act.act == "folder") {
        if (desktop.test_run()) {
            log_offscreen("folder", file);
            return answer(true);
        }
        return desktop.show_in_folder(file) ? answer(true) : refused("unknown");
    }
    if (act.act == "copy-file" || act.act == "share") {
        if (!complete) return refused("cant");
        if (file_unavailable(cached_presence_of(intake, file), file)) return refused("missing");
        const fs::path absolute = absolute_or_given(file);
        return file_outcome(
            act.act, absolute,
            act.act == "copy-file" ? desktop.copy_file(absolute) : desktop.share_file(absolute));
    }
    if (act.act == "pause") return by_action(intake, st, tell, "pause", act.id);
    // The panel says "resume" where the automation actions say "start"; passed on unchanged, the
    // word would be an unknown action.
    if (act.act == "resume") return by_action(intake, st, tell, "start", act.id);
    if (act.act == "remove" || act.act == "delete") return by_action(intake, st, tell, act.act, act.id);
    if (act.act == "redownload") {
        // A download with a task is refused before the restart, so two jobs never work on one item
        // through this button.
        if (st.store.jobs.has_task(act.id)) return refused("running");
        if (!is_plain_download(*item, false)) return refused("cant");
        restart_from_start(st, tell, act.id);
        return answer(true);
    }
    // Only an existing download gets this far with an unknown act; with an unknown id the answer
    // was already "gone".
    return refused("unknown");
}

}  // namespace kzo::app
