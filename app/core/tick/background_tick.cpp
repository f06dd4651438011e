#include "app/core/tick/background_tick.hpp"

#include <algorithm>
#include <cmath>

#include "app/core/commands/deletion.hpp"
#include "app/core/commands/dispatcher.hpp"
#include "app/core/commands/move_rename.hpp"
#include "app/core/commands/remove_commands.hpp"
#include "app/core/list/event_log.hpp"
#include "app/core/tick/completion_windows.hpp"
#include "app/core/tick/credential_state.hpp"
#include "app/core/tick/drag_moves.hpp"
#include "app/core/tick/follow_ups.hpp"
#include "app/core/tick/run_refresh.hpp"
#include "model/list_file.hpp"
#include "model/savers.hpp"
#include "platform/runtime/log.hpp"

namespace kzo::app {

namespace {

using namespace std::chrono_literals;

// A journal this long is folded into the list at the next pass.
constexpr std::uint64_t kJournalWriteBytes = 16 << 20;
// While adds keep coming into the journal, the whole write waits for a pause this long between them.
constexpr auto kJournalQuiet = 1s;
// ... but comes at most this long after the last one.
constexpr auto kMostJournalWait = 60s;

Wake face_wake(const TickContext& ctx) {
    return [face = ctx.cmd.face] {
        if (face) face->request_repaint();
    };
}

// The downloads that have a running task, in list order: only they can end or change in a refresh, and a
// long list has few runs.
std::vector<model::Item*> items_with_tasks(const TickContext& ctx) {
    std::vector<std::size_t> at;
    at.reserve(ctx.cmd.jobs.tasks.size());
    for (const auto& task : ctx.cmd.jobs.tasks)
        if (const model::Item* item = ctx.cmd.list.find_item(task.first))
            at.push_back(static_cast<std::size_t>(item - ctx.cmd.list.items.data()));
    std::ranges::sort(at);
    std::vector<model::Item*> out;
    out.reserve(at.size());
    for (std::size_t i : at) out.push_back(&ctx.cmd.list.items[i]);
    return out;
}

// Steps 8 and 9: refresh every record, then hold back completions that wait for an archive test.
Finished refresh_records(const TickContext& ctx, bool& running) {
    Finished finished;
    for (model::Item* at : items_with_tasks(ctx)) {
        model::Item& item = *at;
        finished.ran.push_back(item.id);
        bool ended = false;
        // A run that named its file or ended is a change to keep.
        ctx.cmd.list.edit_if(item, [&](model::Item& held) {
            const bool named_before = held.name_from_url || held.number_at_start;
            ended = completion_bookkeeping(ctx, held);
            if (ended && held.status == model::DownloadStatus::Complete) held.moved_away = false;
            return ended || (named_before && !held.name_from_url && !held.number_at_start);
        });
        if (ended) {
            if (item.status == model::DownloadStatus::Error) finished.failed.push_back(item.id);
            if (item.status == model::DownloadStatus::Complete) finished.completed.push_back(item.id);
        }
        if (ctx.cmd.jobs.has_task(item.id)) running = true;
    }
    note_written_save_paths(ctx.cmd.list, ctx.cmd.jobs);
    return finished;
}

void archive_test_step(const TickContext& ctx, std::vector<std::uint64_t>& completed) {
    std::uint64_t now = log_time(ctx.cmd.clock->system_now());
    std::vector<std::uint64_t> go_on;
    for (std::uint64_t id : completed)
        if (ctx.cmd.jobs.archive_tests->auto_test_on_completion(ctx.cmd.list.items, *ctx.cmd.settings, id, now))
            go_on.push_back(id);
    ArchiveTestEvents events;
    ctx.cmd.list.edit_items([&](std::vector<model::Item>& items) {
        events = ctx.cmd.jobs.archive_tests->tick(items, *ctx.cmd.settings, now);
        return events.list_changed;
    });
    for (std::uint64_t id : events.completed)
        if (std::ranges::find(go_on, id) == go_on.end()) go_on.push_back(id);
    for (RefetchJob& job : events.refetches) {
        if (!ctx.cmd.jobs.refetches) ctx.cmd.jobs.refetches.emplace(platform::make_channel<RefetchAnswer>());
        (void)start_refetch(std::move(job), ctx.cmd.jobs.refetches->first, face_wake(ctx),
                            thread_starter(ctx.cmd.jobs.workers));
    }
    if (ctx.cmd.jobs.refetches) {
        for (RefetchAnswer& answer : ctx.cmd.jobs.refetches->second.drain()) {
            model::Item* item = ctx.cmd.list.find_item(answer.id);
            if (!item) continue;
            bool retest = ctx.cmd.jobs.archive_tests->retest(answer.id);
            RepairStep step;
            ctx.cmd.list.edit(*item, [&](model::Item& held) {
                step = apply_refetch_answer(held, retest, answer.to_fetch);
                for (std::string& text : step.log) add_log_entry(held, std::move(text), *ctx.cmd.clock);
            });
            ctx.cmd.jobs.archive_tests->set_retest(answer.id, retest);
            if (step.completion_due && std::ranges::find(go_on, answer.id) == go_on.end())
                go_on.push_back(answer.id);
            if (step.resume) ctx.cmd.ports.steps->start_download(answer.id, false);
        }
    }
    completed = std::move(go_on);
}

void extraction_step(const TickContext& ctx) {
    ExtractTickResult result = ctx.cmd.jobs.extraction->tick(face_wake(ctx));
    ctx.cmd.list.edit_items([&](std::vector<model::Item>&) {
        for (JobLogEntry& entry : result.log)
            if (model::Item* item = ctx.cmd.list.find_item(entry.id))
                add_log_entry(*item, std::move(entry.text), *ctx.cmd.clock);
        return result.list_changed || !result.log.empty();
    });
    std::string passwords = ctx.cmd.settings->archive_passwords;
    if (ctx.cmd.jobs.extraction->keep_passwords(passwords))
        change_settings(ctx.cmd, [&](model::Settings& s) { s.archive_passwords = std::move(passwords); });
}

void site_wait_frame(const TickContext& ctx) {
    auto now = ctx.cmd.clock->steady_now();
    std::optional<std::chrono::steady_clock::time_point> earliest;
    for (const auto& [site, wait] : ctx.tick.site_waits)
        if (wait.next_try > now && (!earliest || wait.next_try < *earliest)) earliest = wait.next_try;
    if (earliest) ask_frame_after(ctx, (*earliest - now) + 250ms);
}

void running_frame(const TickContext& ctx) {
    auto now = ctx.cmd.clock->steady_now();
    double t = std::chrono::duration<double>(now.time_since_epoch()).count();
    double next = (std::floor(4 * t) + 1) * 0.25 - t + 0.005;
    ask_frame_after(ctx, std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                             std::chrono::duration<double>(next)));
    if (!ctx.tick.last_list_save || now - *ctx.tick.last_list_save > 30s) ctx.cmd.list.mark_list_unsaved();
}

}  // namespace

void ask_frame_after(const TickContext& ctx, std::chrono::steady_clock::duration delay) {
    if (delay < std::chrono::steady_clock::duration::zero())
        delay = std::chrono::steady_clock::duration::zero();
    auto& want = ctx.tick.frame_after;
    if (!want || delay < *want) want = delay;
}

void show_save_error(const TickContext& ctx, const std::optional<std::string>& error) {
    if (!error) {
        ctx.tick.last_save_error.reset();
        return;
    }
    if (ctx.tick.last_save_error == *error) return;
    ctx.tick.last_save_error = *error;
    ctx.tick.pending_notice = Notice{"Kivo Download Manager", model::list_not_saved_text(*error)};
}

std::optional<std::string> save_list_now(const TickContext& ctx) {
    const auto began = ctx.cmd.clock->steady_now();
    auto saved = ctx.cmd.save_list();
    ctx.tick.last_list_save = ctx.cmd.clock->steady_now();
    ctx.tick.last_list_making = *ctx.tick.last_list_save - began;
    if (saved) return std::nullopt;
    // A refused save stays due: the next tick tries again even when nothing else changes.
    ctx.cmd.list.mark_list_unsaved();
    show_save_error(ctx, saved.error().text);
    return saved.error().text;
}

namespace {

// How long after the last hand-over the next is due. While the journal holds every change since, a long
// list waits longer (twenty times what making the last one took), and a burst of adds waits for its pause:
// making the whole text holds up the adds behind it, and each write of a long list competes with the
// journal's flushes for the disk. Either way it comes within a minute.
std::chrono::steady_clock::duration save_wait(const TickContext& ctx,
                                              std::chrono::steady_clock::time_point now) {
    const TickState& t = ctx.tick;
    if (!ctx.cmd.list.only_journaled_unsaved() || !ctx.cmd.list.journal ||
        ctx.cmd.list.journal->size() >= kJournalWriteBytes || !t.last_list_save)
        return 1s;
    auto wait =
        std::clamp<std::chrono::steady_clock::duration>(20 * t.last_list_making, 1s, kMostJournalWait);
    if (t.last_journaled && now - *t.last_journaled < kJournalQuiet)
        wait = std::max(wait, (*t.last_journaled + kJournalQuiet) - *t.last_list_save);
    return std::min<std::chrono::steady_clock::duration>(wait, kMostJournalWait);
}

// The list goes to the saver at most about once a second; a change inside that second asks for the frame
// that hands it over, so an idle window saves it too, and a save asks for the frame that reads its outcome.
void list_save_step(const TickContext& ctx) {
    if (!ctx.cmd.list.list_unsaved() || !ctx.cmd.list_saver) return;
    const auto now = ctx.cmd.clock->steady_now();
    const TickState& t = ctx.tick;
    const auto wait = save_wait(ctx, now);
    if (t.last_list_save && now - *t.last_list_save <= wait) {
        ask_frame_after(ctx, wait - (now - *t.last_list_save) + 10ms);
        return;
    }
    (void)save_list_now(ctx);
    ask_frame_after(ctx, 1s);
}

}  // namespace

void background_tick(const TickContext& ctx) {
    ensure_tick_parts(ctx);
    TickState& t = ctx.tick;
    t.frame_after.reset();

    // Moves settled by the start-up workers, then rename checks and renames.
    ctx.poll_start_work();
    poll_move_results(ctx.cmd);
    drag_moves_step(ctx);
    rename_reports(ctx);
    if (ctx.cmd.jobs.renames->busy() || !ctx.interrupted_moves.empty() || !ctx.cmd.commands.move_results.empty())
        ask_frame_after(ctx, 200ms);

    bool running = false;
    Finished finished = refresh_records(ctx, running);
    finish_stopped_removals(ctx.cmd);
    archive_test_step(ctx, finished.completed);
    helper_update_step(ctx, finished);
    certificate_bookkeeping(ctx, finished);
    download_limit_step(ctx, finished.ran);
    event_sounds(ctx, finished);
    mark_groups(ctx, finished.completed, finished.failed);
    failed_follow_ups(ctx, finished.failed);
    completed_follow_ups(ctx, finished.completed);
    replace_failures_notice(ctx, finished.completed);
    extraction_step(ctx);
    ctx.cmd.ports.steps->queue_power_step();
    site_wait_frame(ctx);
    complete_windows_step(ctx, finished.completed);
    finished_groups_step(ctx);
    snooze_and_close_frames(ctx);

    poll_deletions(ctx.cmd);
    if (ctx.cmd.jobs.disk_jobs && !ctx.cmd.jobs.disk_jobs->idle()) ask_frame_after(ctx, 200ms);

    if (running) running_frame(ctx);
    credential_state_step(ctx);

    list_save_step(ctx);
    if (ctx.cmd.list_saver) {
        model::SaveOutcome outcome = ctx.cmd.list_saver->take_outcome();
        if (outcome.kind == model::SaveOutcome::Kind::Saved) show_save_error(ctx, std::nullopt);
        if (outcome.kind == model::SaveOutcome::Kind::Failed) {
            // The saver's write failed: the list in memory is still unsaved.
            ctx.cmd.list.mark_list_unsaved();
            show_save_error(ctx, outcome.text);
        }
        drop_saved_journal(ctx.cmd.list, *ctx.cmd.list_saver);
    }
}

void drop_saved_journal(ListState& list, const model::FileSaver& saver) {
    if (!list.journal) return;
    if (auto dropped = list.journal->drop_saved(saver.saved()); !dropped)
        log::warn(model::kListLogTarget, "list: the journal keeps records the list holds (" +
                                             dropped.error().text + "); they are skipped when it is read");
}

}  // namespace kzo::app
