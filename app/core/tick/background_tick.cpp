#include "app/core/tick/background_tick.hpp"

#include <algorithm>
#include <cmath>

#include "app/core/commands/deletion.hpp"
#include "app/core/commands/dispatcher.hpp"
#include "app/core/commands/move_rename.hpp"
#include "app/core/credential_state.hpp"
#include "app/core/list/event_log.hpp"
#include "app/core/tick/completion_windows.hpp"
#include "app/core/tick/follow_ups.hpp"
#include "app/core/tick/run_refresh.hpp"
#include "app/model/savers.hpp"

namespace kzo::app {

namespace {

using namespace std::chrono_literals;

Wake face_wake(const AppCore& core) {
    return [face = core.face] {
        if (face) face->request_repaint();
    };
}

// Steps 8 and 9: refresh every record, then hold back completions that wait for an archive test.
Finished refresh_records(AppCore& core, bool& running) {
    Finished finished;
    for (model::Item& item : core.items) {
        bool named_before = item.name_from_url || item.number_at_start;
        bool ended = completion_bookkeeping(core, item);
        if (named_before && !item.name_from_url && !item.number_at_start) core.mark_list_changed();
        if (ended) {
            core.mark_list_changed();
            if (item.status == model::DownloadStatus::Error) finished.failed.push_back(item.id);
            if (item.status == model::DownloadStatus::Complete) {
                item.moved_away = false;
                finished.completed.push_back(item.id);
            }
        }
        if (core.jobs.has_task(item.id)) running = true;
    }
    return finished;
}

void archive_test_step(AppCore& core, std::vector<std::uint64_t>& completed) {
    std::uint64_t now = log_time(core.clock->system_now());
    std::vector<std::uint64_t> go_on;
    for (std::uint64_t id : completed)
        if (core.jobs.archive_tests->auto_test_on_completion(core.items, *core.settings, id, now))
            go_on.push_back(id);
    ArchiveTestEvents events = core.jobs.archive_tests->tick(core.items, *core.settings, now);
    for (std::uint64_t id : events.completed)
        if (std::ranges::find(go_on, id) == go_on.end()) go_on.push_back(id);
    if (events.list_changed) core.mark_list_changed();
    for (RefetchJob& job : events.refetches) {
        if (!core.jobs.refetches) core.jobs.refetches.emplace(platform::make_channel<RefetchAnswer>());
        (void)start_refetch(std::move(job), core.jobs.refetches->first, face_wake(core));
    }
    if (core.jobs.refetches) {
        for (RefetchAnswer& answer : core.jobs.refetches->second.drain()) {
            model::Item* item = core.find_item(answer.id);
            if (!item) continue;
            bool retest = core.jobs.archive_tests->retest(answer.id);
            RepairStep step = apply_refetch_answer(*item, retest, answer.to_fetch);
            core.jobs.archive_tests->set_retest(answer.id, retest);
            for (std::string& text : step.log) add_log_entry(*item, std::move(text), *core.clock);
            core.mark_list_changed();
            if (step.completion_due && std::ranges::find(go_on, answer.id) == go_on.end())
                go_on.push_back(answer.id);
            if (step.resume) core.services->start_download(core, answer.id, false);
        }
    }
    completed = std::move(go_on);
}

void extraction_step(AppCore& core) {
    ExtractTickResult result = core.jobs.extraction->tick(face_wake(core));
    for (JobLogEntry& entry : result.log)
        if (model::Item* item = core.find_item(entry.id))
            add_log_entry(*item, std::move(entry.text), *core.clock);
    if (result.list_changed || !result.log.empty()) core.mark_list_changed();
    std::string passwords = core.settings->archive_passwords;
    if (core.jobs.extraction->keep_passwords(passwords)) {
        change_settings(core, [&](model::Settings& s) { s.archive_passwords = std::move(passwords); });
        core.mark_list_changed();
    }
}

void site_wait_frame(AppCore& core) {
    auto now = core.clock->steady_now();
    std::optional<std::chrono::steady_clock::time_point> earliest;
    for (const auto& [site, wait] : core.tick.site_waits)
        if (wait.next_try > now && (!earliest || wait.next_try < *earliest)) earliest = wait.next_try;
    if (earliest) ask_frame_after(core, (*earliest - now) + 250ms);
}

void running_frame(AppCore& core) {
    auto now = core.clock->steady_now();
    double t = std::chrono::duration<double>(now.time_since_epoch()).count();
    double next = (std::floor(4 * t) + 1) * 0.25 - t + 0.005;
    ask_frame_after(core, std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(next)));
    if (!core.tick.last_list_save || now - *core.tick.last_list_save > 30s) core.mark_list_unsaved();
}

}  // namespace

void ask_frame_after(AppCore& core, std::chrono::steady_clock::duration delay) {
    if (delay < std::chrono::steady_clock::duration::zero())
        delay = std::chrono::steady_clock::duration::zero();
    auto& want = core.tick.frame_after;
    if (!want || delay < *want) want = delay;
}

void show_save_error(AppCore& core, const std::optional<std::string>& error) {
    if (!error) {
        core.tick.last_save_error.reset();
        return;
    }
    if (core.tick.last_save_error == *error) return;
    core.tick.last_save_error = *error;
    core.tick.pending_notice = Notice{"Kivo Download Manager", model::list_not_saved_text(*error)};
}

void save_list_now(AppCore& core) {
    auto saved = save_list(core);
    core.tick.last_list_save = core.clock->steady_now();
    if (saved) return;
    // A refused save stays due: the next tick tries again even when nothing else changes.
    core.mark_list_unsaved();
    show_save_error(core, saved.error().text);
}

void background_tick(AppCore& core) {
    ensure_tick_parts(core);
    TickState& t = core.tick;
    t.frame_after.reset();

    // Moves settled by the start-up workers, then rename checks and renames.
    poll_start_work(core);
    poll_move_results(core.command_context());
    rename_reports(core);
    if (core.jobs.renames->busy() || !core.interrupted_moves.empty() || !core.commands.move_results.empty())
        ask_frame_after(core, 200ms);

    bool running = false;
    Finished finished = refresh_records(core, running);
    archive_test_step(core, finished.completed);
    take_archive_test_message(core.command_context());
    helper_update_step(core, finished);
    certificate_bookkeeping(core, finished);
    download_limit_step(core);
    event_sounds(core, finished);
    mark_groups(core, finished.completed, finished.failed);
    failed_follow_ups(core, finished.failed);
    completed_follow_ups(core, finished.completed);
    replace_failures_notice(core, finished.completed);
    extraction_step(core);
    core.services->queue_power_step(core);
    site_wait_frame(core);
    complete_windows_step(core, finished.completed);
    finished_groups_step(core);
    snooze_and_close_frames(core);

    poll_deletions(core.command_context());
    if (core.jobs.disk_jobs && !core.jobs.disk_jobs->idle()) ask_frame_after(core, 200ms);

    if (running) running_frame(core);
    credential_state_step(core);

    auto now = core.clock->steady_now();
    if (core.list_unsaved() && core.list_saver && (!t.last_list_save || now - *t.last_list_save > 1s))
        save_list_now(core);
    if (core.list_saver) {
        model::SaveOutcome outcome = core.list_saver->take_outcome();
        if (outcome.kind == model::SaveOutcome::Kind::Saved) show_save_error(core, std::nullopt);
        if (outcome.kind == model::SaveOutcome::Kind::Failed) {
            // The saver's write failed: the list in memory is still unsaved.
            core.mark_list_unsaved();
            show_save_error(core, outcome.text);
        }
    }
}

}  // namespace kzo::app
