#include "app/core/tick/background_tick.hpp"

#include <algorithm>
#include <cmath>

#include "app/core/commands/dispatcher.hpp"
#include "app/core/commands/move_rename.hpp"
#include "app/core/commands/remove_commands.hpp"
#include "app/core/commands/start_download.hpp"
#include "app/core/jobs/archive_repair.hpp"
#include "app/core/jobs/archive_tests.hpp"
#include "app/core/ports/io_error_notice.hpp"
#include "app/core/tick/completion_windows.hpp"
#include "app/core/tick/credential_state.hpp"
#include "app/core/tick/drag_moves.hpp"
#include "app/core/tick/follow_ups.hpp"
#include "app/core/tick/run_refresh.hpp"
#include "app/core/view/list/event_log.hpp"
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

Wake face_wake(const std::shared_ptr<AppFace>& face) {
    return [face] {
        if (face) face->request_repaint();
    };
}

// The downloads that have a running task, in list order: only they can end or change in a refresh, and a
// long list has few runs.
std::vector<std::uint64_t> ids_with_tasks(const JobState& jobs, const ListState& list) {
    std::vector<std::size_t> at;
    at.reserve(jobs.tasks.size());
    for (const auto& task : jobs.tasks)
        if (const model::Item* item = list.find_item(task.first))
            at.push_back(static_cast<std::size_t>(item - list.items().data()));
    std::ranges::sort(at);
    std::vector<std::uint64_t> out;
    out.reserve(at.size());
    for (std::size_t i : at) out.push_back(list.items()[i].id);
    return out;
}

// Steps 8 and 9: refresh every record, then hold back completions that wait for an archive test.
Finished refresh_records(const Store& store, const CorePorts& ports, TickState& tick, bool& running) {
    Finished finished;
    for (std::uint64_t id : ids_with_tasks(store.jobs, store.list)) {
        finished.ran.push_back(id);
        if (completion_bookkeeping(*store.clock, store.jobs, ports, tick, store.list, id)) {
            const model::DownloadStatus status = store.list.find_item(id)->status;
            if (status == model::DownloadStatus::Complete)
                store.list.edit(id, [](model::Item& held) { held.moved_away = false; });
            if (status == model::DownloadStatus::Error) finished.failed.push_back(id);
            if (status == model::DownloadStatus::Complete) finished.completed.push_back(id);
            // A run the download limit stopped ends a pass later: it still waits for the limit.
            if (status == model::DownloadStatus::Stopped &&
                std::ranges::find(store.jobs.limit.stopped(), id) != store.jobs.limit.stopped().end())
                store.list.set_status(id, model::DownloadStatus::Queued, "waits for the download limit");
        }
        if (store.jobs.has_task(id)) running = true;
    }
    note_written_save_paths(store.list, store.jobs);
    return finished;
}

}  // namespace

void archive_test_step(const Starter& st, const std::shared_ptr<AppFace>& face,
                       std::vector<std::uint64_t>& completed) {
    std::uint64_t now = log_time(st.store.clock->system_now());
    std::vector<std::uint64_t> go_on;
    // A test queued for a completed download marks it, and a refused one says why in its log; a completion
    // that queues none changes no record, so it neither moves the revision nor makes a save due.
    st.store.list.edit_items([&](std::vector<model::Item>& items) {
        bool changed = false;
        for (std::uint64_t id : completed) {
            auto held = [&] { return std::ranges::find(items, id, &model::Item::id); };
            const std::optional<model::Item> before =
                held() == items.end() ? std::nullopt : std::optional<model::Item>(*held());
            std::optional<engine::ResumeState> finished;
            if (auto state = st.store.jobs.finished_states.extract(id)) finished = std::move(state.mapped());
            if (st.store.jobs.archive_tests->auto_test_on_completion(items, st.settings.now(), id, now,
                                                                     finished))
                go_on.push_back(id);
            if (before && (held() == items.end() || *before != *held())) changed = true;
        }
        return changed;
    });
    ArchiveTestEvents events;
    st.store.list.edit_items([&](std::vector<model::Item>& items) {
        events = st.store.jobs.archive_tests->tick(items, st.settings.now(), now);
        return events.list_changed;
    });
    for (std::uint64_t id : events.completed)
        if (std::ranges::find(go_on, id) == go_on.end()) go_on.push_back(id);
    for (RefetchJob& job : events.refetches) {
        if (!st.store.jobs.refetches)
            st.store.jobs.refetches.emplace(platform::make_channel<RefetchAnswer>());
        (void)start_refetch(std::move(job), st.store.jobs.refetches->first, face_wake(face),
                            thread_starter(st.store.jobs.workers));
    }
    if (st.store.jobs.refetches) {
        for (RefetchAnswer& answer : st.store.jobs.refetches->second.drain()) {
            if (!st.store.list.find_item(answer.id)) continue;
            bool retest = st.store.jobs.archive_tests->retest(answer.id);
            RepairStep step;
            st.store.list.edit(answer.id, [&](model::Item& held) {
                step = apply_refetch_answer(held, retest, answer.to_fetch);
                for (std::string& text : step.log) add_log_entry(held, std::move(text), *st.store.clock);
            });
            if (step.status) st.store.list.set_status(answer.id, *step.status);
            st.store.jobs.archive_tests->set_retest(answer.id, retest);
            if (step.completion_due && std::ranges::find(go_on, answer.id) == go_on.end())
                go_on.push_back(answer.id);
            if (step.resume) start_download(st, answer.id, false);
        }
    }
    completed = std::move(go_on);
}

namespace {

void extraction_step(const Store& store, const SettingsDoor& settings, const std::shared_ptr<AppFace>& face) {
    std::vector<JobLogEntry> stopped = store.jobs.extraction->interrupted_extractions(store.list.items());
    ExtractTickResult result = store.jobs.extraction->tick(face_wake(face));
    result.log.insert(result.log.begin(), stopped.begin(), stopped.end());
    store.list.edit_items([&](std::vector<model::Item>& items) {
        for (JobLogEntry& entry : result.log)
            if (auto item = std::ranges::find(items, entry.id, &model::Item::id); item != items.end())
                add_log_entry(*item, std::move(entry.text), *store.clock);
        return result.list_changed || !result.log.empty();
    });
    std::string passwords = settings.now().archive_passwords;
    if (store.jobs.extraction->keep_passwords(passwords))
        change_settings(settings, [&](model::Settings& s) { s.archive_passwords = std::move(passwords); });
}

void site_wait_frame(const platform::Clock& clock, TickState& tick) {
    auto now = clock.steady_now();
    std::optional<std::chrono::steady_clock::time_point> earliest;
    for (const auto& [site, wait] : tick.site_waits)
        if (wait.next_try > now && (!earliest || wait.next_try < *earliest)) earliest = wait.next_try;
    if (earliest) ask_frame_after(tick, (*earliest - now) + 250ms);
}

// Each engine run wakes the face when it ends: the pass that follows settles it and starts what waited for
// its slot.
void wake_at_run_ends(JobState& jobs, const std::shared_ptr<AppFace>& face) {
    if (!face) return;
    for (auto& [id, task] : jobs.tasks) {
        if (task.end_wake || !task.download || !task.download->join) continue;
        task.end_wake = std::make_shared<platform::CancelRegistration>(
            task.download->join->done.on_cancel(face_repaint(face)));
    }
}

// While a download runs, the next frame comes just after the next half-second mark: the mark at which the
// shown speed moves, so a row's figures change together and at most twice a second, and each change costs
// one drawn frame.
void running_frame(const platform::Clock& clock, ListState& list, TickState& tick) {
    auto now = clock.steady_now();
    double t = std::chrono::duration<double>(now.time_since_epoch()).count();
    double next = (std::floor(2 * t) + 1) * 0.5 - t + 0.005;
    ask_frame_after(tick, std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(next)));
    if (!tick.last_list_save || now - *tick.last_list_save > 30s) list.mark_list_unsaved();
}

}  // namespace

void ask_frame_after(TickState& tick, std::chrono::steady_clock::duration delay) {
    if (delay < std::chrono::steady_clock::duration::zero())
        delay = std::chrono::steady_clock::duration::zero();
    auto& want = tick.frame_after;
    if (!want || delay < *want) want = delay;
}

void show_save_error(TickState& tick, const std::optional<platform::IoError>& error) {
    if (!error) {
        tick.last_save_error.reset();
        return;
    }
    if (tick.last_save_error && *tick.last_save_error == *error) return;
    tick.last_save_error = *error;
    tick.pending_notice =
        Notice{"Kivo Download Manager",
               notice_message(model::kListNotSavedText, {{"error", io_error_notice(*error)}})};
}

std::optional<platform::IoError> save_list_now(const Store& store, const ListSaving& saving,
                                               TickState& tick) {
    const auto began = store.clock->steady_now();
    auto saved = saving.save_list();
    tick.last_list_save = store.clock->steady_now();
    tick.last_list_making = *tick.last_list_save - began;
    if (saved) return std::nullopt;
    // A refused save stays due: the next tick tries again even when nothing else changes.
    store.list.mark_list_unsaved();
    show_save_error(tick, saved.error());
    return saved.error();
}

namespace {

// How long after the last hand-over the next is due. While the journal holds every change since, a long
// list waits longer (twenty times what making the last one took), and a burst of adds waits for its pause:
// making the whole text holds up the adds behind it, and each write of a long list competes with the
// journal's flushes for the disk. Either way it comes within a minute.
std::chrono::steady_clock::duration save_wait(const ListState& list, const TickState& t,
                                              std::chrono::steady_clock::time_point now) {
    if (!list.only_journaled_unsaved() || !list.journal || list.journal->size() >= kJournalWriteBytes ||
        !t.last_list_save)
        return 1s;
    auto wait =
        std::clamp<std::chrono::steady_clock::duration>(20 * t.last_list_making, 1s, kMostJournalWait);
    if (t.last_journaled && now - *t.last_journaled < kJournalQuiet)
        wait = std::max(wait, (*t.last_journaled + kJournalQuiet) - *t.last_list_save);
    return std::min<std::chrono::steady_clock::duration>(wait, kMostJournalWait);
}

// The list goes to the saver at most about once a second; a change inside that second asks for the frame
// that hands it over, so an idle window saves it too, and a save asks for the frame that reads its outcome.
void list_save_step(const Store& store, const ListSaving& saving, TickState& tick) {
    if (!store.list.list_unsaved() || !saving.list_saver) return;
    const auto now = store.clock->steady_now();
    const auto wait = save_wait(store.list, tick, now);
    if (tick.last_list_save && now - *tick.last_list_save <= wait) {
        ask_frame_after(tick, wait - (now - *tick.last_list_save) + 10ms);
        return;
    }
    (void)save_list_now(store, saving, tick);
    ask_frame_after(tick, 1s);
}

}  // namespace

TickHalf tick_before_power_step(const TickContext& ctx) {
    const Store& store = ctx.store;
    const std::shared_ptr<AppFace>& face = ctx.tell.face;
    const Starter st = ctx.starter();
    // The tick's pieces made with their defaults where a test or the face has not set them.
    ensure_job_parts(store.jobs, ctx.settings.now(), *store.clock, face_wake(face));
    TickState& t = ctx.tick;
    t.frame_after.reset();

    // Moves settled by the start-up workers, then rename checks and renames.
    ctx.poll_start_work();
    follow_settled_moves(store.list, ctx.completion, poll_move_results(store, ctx.tell.pending_notice));
    drag_moves_step(store.list, *store.clock, ctx.completion);
    rename_reports(store, ctx.settings.now(), face, *ctx.ports.torrents, ctx.tick);
    if (store.jobs.renames->busy() || !ctx.interrupted_moves.empty() || !store.commands.move_results.empty())
        ask_frame_after(ctx.tick, 200ms);

    TickHalf half;
    half.finished = refresh_records(store, ctx.ports, ctx.tick, half.running);
    Finished& finished = half.finished;
    finish_stopped_removals(store, ctx.settings.now(), ctx.ports, ctx.tell);
    archive_test_step(st, face, finished.completed);
    helper_update_step(st, ctx.tick, finished);
    certificate_bookkeeping(store.commands.starting, ctx.tick, finished);
    download_limit_step(st, finished.ran);
    event_sounds(ctx.settings.now(), ctx.ports, finished);
    mark_groups(store.list, ctx.completion, finished.completed, finished.failed);
    failed_follow_ups(*store.clock, store.list, ctx.tick, finished.failed);
    completed_follow_ups(store, ctx.settings.now(), face, *ctx.ports.debrid, *ctx.ports.torrents,
                         ctx.default_download_folder, ctx.tick, finished.completed);
    replace_failures_notice(store.list, *store.clock, ctx.tick, finished.completed);
    extraction_step(store, ctx.settings, face);
    return half;
}

void tick_after_power_step(const TickContext& ctx, const TickHalf& half) {
    const Store& store = ctx.store;
    const std::shared_ptr<AppFace>& face = ctx.tell.face;
    const Finished& finished = half.finished;
    site_wait_frame(*store.clock, ctx.tick);
    complete_windows_step(
        {store, ctx.tell, ctx.settings.current, ctx.completion, ctx.tick, ctx.file_info_windows},
        finished.completed);
    finished_groups_step(store, ctx.settings.now(), face, ctx.completion, ctx.tick);
    snooze_and_close_frames(ctx.settings, *store.clock, ctx.completion, ctx.tick);

    if (half.running) running_frame(*store.clock, store.list, ctx.tick);
    wake_at_run_ends(store.jobs, face);
    credential_state_step(store.list, ctx.tick);

    list_save_step(store, ctx.saving, ctx.tick);
    if (const std::shared_ptr<model::FileSaver>& saver = ctx.saving.list_saver) {
        model::SaveOutcome outcome = saver->take_outcome();
        if (outcome.kind == model::SaveOutcome::Kind::Saved) show_save_error(ctx.tick, std::nullopt);
        if (outcome.kind == model::SaveOutcome::Kind::Failed) {
            // The saver's write failed: the list in memory is still unsaved.
            store.list.mark_list_unsaved();
            show_save_error(ctx.tick, outcome.error);
        }
        drop_saved_journal(store.list, *saver);
    }
}

void background_tick(const TickContext& ctx) {
    tick_after_power_step(ctx, tick_before_power_step(ctx));
}

void drop_saved_journal(ListState& list, const model::FileSaver& saver) {
    if (!list.journal) return;
    if (auto dropped = list.journal->drop_saved(saver.saved()); !dropped)
        log::warn(model::kListLogTarget, "list: the journal keeps records the list holds (" +
                                             dropped.error().text + "); they are skipped when it is read");
}

}  // namespace kzo::app
