/*
 * Feeds the progress, properties and completion windows with facts about a download and carries
 * their answers back into the core. Live figures come from the task table, and the tick's run
 * record fills in what a finished run no longer gives. The window lists are references into the
 * core, and closing an entry takes it off the list before its answer is applied. The rename check
 * and the opening of files run on workers, so a frame does not wait for them.
 */
#include "app/windowed/core_progress_door.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

#include "app/core/app_core.hpp"
#include "app/core/commands/progress_actions.hpp"
#include "app/core/jobs/archive_tests.hpp"
#include "app/core/jobs/extraction_queue.hpp"
#include "app/core/jobs/rename_blocker.hpp"
#include "app/core/setup/desktop_files.hpp"
#include "app/core/tick/completion_windows.hpp"
#include "app/core/view/jobs/question.hpp"
#include "app/window/base/window_namespace.hpp"
#include "engine/request/running.hpp"
#include "engine/task/network_options.hpp"

namespace kzo::app {
// A progress window's question whether its download's file must keep its name.
struct RenameCheckSlot : Question<std::uint64_t, std::optional<std::string>> {
    std::optional<std::uint64_t> failed_stamp;  // the state no thread could be started for
};
}  // namespace kzo::app

namespace kzo::window {

// Fills the facts in layers and stops at the first that is missing. An unknown id gives default
// facts, a known download without a task gets its referer and test progress, and a task adds the
// live figures.
app::RunFacts CoreProgressDoor::run_facts(std::uint64_t id) const {
    app::RunFacts facts;
    const model::Item* item = core_.find_item(id);
    if (item == nullptr) return facts;
    facts.request_referer = core_.live_side.of(id).referer;
    if (core_.jobs.archive_tests) facts.test_thousandths = core_.jobs.archive_tests->progress(id);
    const auto task = core_.jobs.tasks.find(id);
    if (task == core_.jobs.tasks.end()) return facts;
    facts.live_run = true;
    // A task may have no snapshot to give; live_run is then true while the snapshot stays empty.
    if (const auto snapshot = task->second.snapshot()) facts.snapshot = app::snapshot_facts(*snapshot);
    // The count the refresh noted at its last quarter-second mark: the percentage moves at most that often.
    if (const auto run = core_.tick.runs.find(id); run != core_.tick.runs.end() && run->second.quarter_mark)
        facts.tick_bytes = run->second.quarter_downloaded;
    return facts;
}

void CoreProgressDoor::apply_properties(app::PropertiesChange change) {
    const app::CommandContext ctx = core_.command_context();
    app::apply_properties(app::properties_context(ctx.store, *ctx.ports.torrents, ctx.tell, ctx.saving),
                          std::move(change));
}

std::optional<app::Login> CoreProgressDoor::download_login(std::uint64_t id) const {
    const auto& memory = core_.commands.starting.memory;
    const auto it = memory.find(id);
    // Empty both for a download that is not remembered and for one remembered without a login; the
    // caller cannot tell the two apart.
    return it == memory.end() ? std::nullopt : it->second.login;
}

std::optional<app::TorrentTabData> CoreProgressDoor::torrent_tab_data(std::uint64_t id) {
    return core_.ports.torrents->torrent_tab_data(id);
}

void CoreProgressDoor::choose_torrent_files(std::uint64_t id, app::TorrentFileChoice choice) {
    core_.ports.torrents->choose_torrent_files(id, std::move(choice));
}

// The windows change these entries in place. Adding or removing one can move the others, so a
// reference to an entry must not be kept across such a change.
std::vector<app::ProgressWindowState>& CoreProgressDoor::progress_windows() {
    return core_.commands.starting.progress_windows;
}

app::ProgressFacts CoreProgressDoor::progress_facts(std::uint64_t id) const {
    app::ProgressFacts facts = app::progress_facts(core_.command_context().store, *core_.settings, id);
    // After the run the tick's last copy stays with the download.
    if (const auto run = core_.tick.runs.find(id); run != core_.tick.runs.end()) {
        // A snapshot already in the facts wins and the stored copy steps in just when there is
        // none, whereas the last failure is taken from the run record either way.
        if (!facts.snapshot) facts.snapshot = run->second.snapshot;
        facts.last_failure = run->second.last_failure;
    }
    return facts;
}

void CoreProgressDoor::apply_progress_actions(
    std::vector<std::pair<std::uint64_t, app::ProgressAction>> actions) {
    app::apply_progress_actions(core_.command_context().starter(), actions,
                                [this](std::uint64_t id, const app::PendingFileChoice& choice) {
                                    core_.ports.torrents->choose_torrent_files(id, choice);
                                });
}

// The outer optional tells whether an answer is there, the inner one holds the reason the name
// must stay. Thus nullopt means not known yet, and an outer value with nothing inside means that
// no reason was found. Called again on later frames, it starts a worker when needed and then
// returns the stored answer.
std::optional<std::optional<std::string>> CoreProgressDoor::rename_blocker(std::uint64_t id,
                                                                           std::function<void()> redraw) {
    using Slot = app::Question<std::uint64_t, std::optional<std::string>>;
    // A new id gets an empty entry, filled on the next line; later calls find the same slot, which
    // is what remembers the answer.
    auto& slot = core_.commands.starting.rename_checks[id];
    if (!slot) slot = std::make_shared<app::RenameCheckSlot>();
    // Asked again only when the list or the settings changed; the copies are made only then.
    const std::uint64_t stamp =
        (core_.list_revision() * 1000003u) ^ std::hash<const void*>{}(core_.settings.get());
    {
        // Under the same settings object, a list revision going from 4 to 5 moves the product in
        // the stamp from 4000012 to 5000015, so the old answer no longer matches. The settings
        // count by the address of their object, not by their content. A running job, or a stamp
        // already marked as failed, gives nullopt without asking again.
        std::lock_guard lock(slot->mutex);
        if (slot->key == stamp) return slot->answer;
        if (slot->busy || slot->failed_stamp == stamp) return std::nullopt;
    }
    app::RenameRulesInput input;
    input.default_folder = core_.default_download_folder;
    // The worker gets its own copies of settings, list and torrent files, so the core can change
    // while the check runs. They are made after the lock is released, which keeps it short.
    input.settings = *core_.settings;
    input.downloads = core_.items();
    input.torrent_files = core_.ports.torrents->torrent_wanted_files();
    auto answer = app::ask<std::uint64_t, std::optional<std::string>>(
        core_.jobs.workers, std::static_pointer_cast<Slot>(slot), stamp, app::kForever,
        [id, input = std::move(input)](const std::uint64_t&) -> std::optional<std::string> {
            // Searches the copied list, so a download removed since then is still found. One that
            // was missing when the copy was made counts as having no blocker.
            const auto it = std::ranges::find(input.downloads, id, &model::Item::id);
            if (it == input.downloads.end()) return std::nullopt;
            return app::rename_blocker(*it, input);
        },
        std::move(redraw));
    // A thread that could not start is not tried again (nor logged again) for this state.
    std::lock_guard lock(slot->mutex);
    // No answer together with an idle slot is taken as a failed start. A running job leaves busy
    // set, so its stamp is not marked. A changed list or settings object gives a new stamp and
    // with it a new try.
    if (!answer && !slot->busy) slot->failed_stamp = stamp;
    return answer;
}

void CoreProgressDoor::progress_window_restored(std::uint64_t id) {
    // Erasing an id that is not noted has no effect, so a window that was not minimized can be
    // reported too.
    core_.commands.starting.minimized_progress.erase(id);
}

std::vector<app::CompleteSummaryState>& CoreProgressDoor::finished_groups() {
    return core_.completion.summaries;
}

void CoreProgressDoor::close_finished_group(std::uint64_t group) {
    auto& open = core_.completion.summaries;
    const auto it = std::ranges::find(open, group, &app::CompleteSummaryState::group);
    // An unknown group is ignored, so closing the same one twice does not apply its answer twice.
    if (it == open.end()) return;
    // Copied first, because the erase makes the iterator invalid while the answer is still needed.
    // The entry is gone before the answer is applied to the same completion state.
    const app::CompleteSummaryState closed = *it;
    open.erase(it);
    app::apply_window_answer(core_.command_context().settings, *core_.clock, core_.completion,
                             closed.dont_show_again, closed.choice);
}

std::vector<app::CompleteWindowState>& CoreProgressDoor::complete_windows() {
    return core_.completion.windows;
}

void CoreProgressDoor::close_complete_window(std::uint64_t id) {
    auto& open = core_.completion.windows;
    const auto it = std::ranges::find(open, id, &app::CompleteWindowState::id);
    if (it == open.end()) return;
    // The same order as in close_finished_group: copy, erase, then apply.
    const app::CompleteWindowState closed = *it;
    open.erase(it);
    app::apply_window_answer(core_.command_context().settings, *core_.clock, core_.completion,
                             closed.dont_show_again, closed.choice);
}

// The result of the ask is not returned: the window finds it in the slot it passed in, and the
// redraw callback goes along with the job.
void CoreProgressDoor::open_file_asked(const std::shared_ptr<OpenSlot>& slot,
                                       const std::filesystem::path& file, bool moved_away,
                                       std::function<void()> redraw) {
    (void)app::ask<std::filesystem::path, bool>(
        core_.jobs.workers, slot, file, app::kForever,
        [moved_away](const std::filesystem::path& f) { return app::open_file_job(f, moved_away); },
        std::move(redraw));
}

void CoreProgressDoor::open_file_with(const std::filesystem::path& file, bool moved_away) {
    app::open_with_on_thread(core_.jobs.workers, file, moved_away);
}

}  // namespace kzo::window
