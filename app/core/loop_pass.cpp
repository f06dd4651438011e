#include "app/core/loop_pass.hpp"

#include <algorithm>

#include "app/core/commands/remove_commands.hpp"
#include "app/core/intake/answers/queries.hpp"
#include "app/core/intake/handoffs/duplicate_answers.hpp"
#include "app/core/intake/handoffs/incoming_links.hpp"
#include "app/core/intake/links/page_links.hpp"
#include "app/core/intake/upkeep/network_pass.hpp"
#include "app/core/intake/upkeep/notices.hpp"
#include "app/core/intake/upkeep/speed_share.hpp"
#include "app/core/intake/upkeep/update_schedule.hpp"
#include "app/core/intake/upkeep/worker_notices.hpp"
#include "app/core/intake/video/video_lookups.hpp"
#include "app/core/scheduler/power_step.hpp"
#include "app/core/tick/background_tick.hpp"
#include "ipc/answers.hpp"
#include "ipc/request.hpp"
#include "model/list_file.hpp"
#include "model/list_journal.hpp"
#include "model/savers.hpp"
#include "platform/diagnostics/freeze_watch.hpp"
#include "platform/runtime/log.hpp"

namespace kzo::app {

namespace {

// Hands the answer on; when its caller was told "timeout" meanwhile, the downloads its request added go to
// `unheard`, since that answer means nothing was taken.
void answer_waiting(WaitingAnswer& waiting, std::string text, UnheardAdds& unheard) {
    if (waiting.reply.send(std::move(text))) return;
    unheard.ids.insert(unheard.ids.end(), waiting.added.begin(), waiting.added.end());
    unheard.callers.push_back(std::move(waiting.reply));
}

// The journal may hold the adds, and the list file too: the withdrawal is on the disk before the next
// whole write, so that a restart does not bring them back. Running ones leave the list once they stop:
// a whole write made meanwhile holds them, so it leaves their records in the journal.
void journal_withdrawals(ListState& list, const std::vector<std::uint64_t>& ids) {
    if (!list.journal) return;
    std::string lines;
    for (std::uint64_t id : ids) {
        model::JournalRecord record;
        record.removed = id;
        if (auto line = model::journal_line(record)) lines += *line;
    }
    if (auto appended = list.journal->append_removals(lines, ids); !appended)
        log::warn(model::kListLogTarget, "list: the journal did not take the withdrawals (" +
                                             appended.error().text + "); the whole write holds them");
}

// The adds whose callers were told "timeout" leave the list again (stopped first when they run), so a
// caller that tries again gets one download, not two.
void withdraw_unheard_adds(const Starter& st, const Tell& tell, UnheardAdds unheard) {
    std::vector<std::uint64_t> ids = std::move(unheard.ids);
    std::erase_if(ids, [&](std::uint64_t id) { return !st.store.list.find_item(id); });
    if (ids.empty()) return;
    std::string names;
    for (std::uint64_t id : ids) names += (names.empty() ? "" : ", ") + std::to_string(id);
    log::warn(
        model::kListLogTarget,
        "intake: the caller stopped waiting and is told \"timeout\"; its adds (" + names + ") are withdrawn");
    journal_withdrawals(st.store.list, ids);
    (void)remove_after_stopping(st.store, st.settings.now(), st.ports, tell, std::move(ids), false);
}

// The ids of the downloads added since the list's next id was `first`.
std::vector<std::uint64_t> added_since(const ListState& list, std::uint64_t first) {
    std::vector<std::uint64_t> ids;
    for (std::uint64_t id = first; id < list.next_id(); ++id)
        if (list.find_item(id)) ids.push_back(id);
    return ids;
}

// A refusal stays the caller's answer; what was done but not written says so.
std::string not_saved_answer(std::string_view error, std::string text) {
    if (ipc::read_error_answer(text)) return text;
    return ipc::write_error_json(model::list_not_saved_text(error), std::string("not-saved"));
}

// What the caller is told once the list is written: the answer, or that the list could not be saved.
std::string answer_after_save(const std::shared_ptr<model::FileSaver>& list_saver, std::string text) {
    // The peer's answer keeps the English of the error, as it always had.
    const std::optional<platform::IoError> error = list_saver ? list_saver->last_error() : std::nullopt;
    return error ? not_saved_answer(error->text, std::move(text)) : text;
}

// The answers waiting for the list to be written get the job that writes it: one save for the whole batch.
void save_for_waiting_answers(std::vector<WaitingAnswer>& waiting_answers, const Store& store,
                              const ListSaving& saving, const std::shared_ptr<AppFace>& face, TickState& tick,
                              UnheardAdds& unheard) {
    const bool wanted = std::ranges::any_of(
        waiting_answers, [](const WaitingAnswer& waiting) { return !waiting.done && !waiting.saved_write; });
    if (!wanted) return;
    // While a write is under way the answers that came since wait for the one after it, made once it ends:
    // a burst of changes shares that write instead of making the whole list again for each pass.
    if (saving.list_saver) {
        const std::uint64_t asked = saving.list_saver->requested();
        if (asked > saving.list_saver->written()) {
            saving.list_saver->after_each_write(face_repaint(face));
            return;
        }
    }
    const std::optional<platform::IoError> refused =
        store.list.list_unsaved() ? save_list_now(store, saving, tick) : std::nullopt;
    const std::uint64_t job = saving.list_saver ? saving.list_saver->requested() : 0;
    // The write's end wakes the loop that hands the answers on; an idle window or server does not wait.
    if (saving.list_saver) saving.list_saver->after_each_write(face_repaint(face));
    std::erase_if(waiting_answers, [&](WaitingAnswer& waiting) {
        if (waiting.done || waiting.saved_write) return false;
        if (!refused) {
            waiting.saved_write = job;
            return false;
        }
        answer_waiting(waiting, not_saved_answer(refused->text, std::move(waiting.text)), unheard);
        return true;
    });
}

// A request's journal lines, and whether they hold removals: the whole write then follows as soon as for
// any other change, the list shrinking.
struct JournalLines {
    std::string lines;
    bool removals = false;
};

// The journal's lines for a request's changes when they were adds and removals alone; none when the
// change needs the whole list written (or there is no journal). Each download's line says how it is now:
// one added and removed again is a removal, one taken off and back (a magnet's item making way) an add.
std::optional<JournalLines> journal_lines_for(const ListState& list, const model::Settings& settings,
                                              std::uint64_t watch) {
    if (!list.journal) return std::nullopt;
    auto changes = list.adds_and_removals_since(watch);
    if (!changes) return std::nullopt;
    JournalLines out;
    std::string& lines = out.lines;
    for (const AddedDownload& add : changes->added) {
        const model::Item* item = list.find_item(add.id);
        // Gone again, or a private window's download the list does not keep: nothing to keep.
        if (!item || (list.live_side.of(add.id).private_mark && !settings.keep_private_list)) continue;
        model::JournalRecord record{*item, add.queue, {}, std::nullopt};
        if (add.queue && *add.queue < list.queues().size())
            record.queue_name = list.queues()[*add.queue].name;
        auto line = model::journal_line(record);
        if (!line) return std::nullopt;
        lines += *line;
    }
    for (std::uint64_t id : changes->removed) {
        if (list.find_item(id)) continue;
        model::JournalRecord record;
        record.removed = id;
        auto line = model::journal_line(record);
        if (!line) return std::nullopt;
        lines += *line;
        out.removals = true;
    }
    return out;
}

// Adds and removals of one pass whose records go to the journal together: their lines, answers and the
// revisions the adds alone took the list through.
struct JournaledChanges {
    std::string lines;
    std::vector<WaitingAnswer> answers;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> revisions;
};

// The answers of journaled changes, once their records are on disk; a journal that cannot take them
// leaves them to the whole write.
void answer_journaled(IntakeState& intake, const platform::Clock& clock, ListState& list, TickState& tick,
                      JournaledChanges changes, UnheardAdds& unheard) {
    if (changes.answers.empty()) return;
    const std::string& lines = changes.lines;
    std::vector<WaitingAnswer>& answers = changes.answers;
    auto appended = lines.empty() ? platform::IoResult<void>() : list.journal->append(lines);
    if (!appended) {
        log::warn(model::kListLogTarget, "list: the journal did not take the changes (" +
                                             appended.error().text + "); the whole list is written");
        for (WaitingAnswer& waiting : answers) intake.waiting_answers.push_back(std::move(waiting));
        list.journal.reset();
        return;
    }
    for (const auto& [from, to] : changes.revisions) list.mark_journaled(from, to);
    tick.last_journaled = clock.steady_now();
    for (WaitingAnswer& waiting : answers) answer_waiting(waiting, std::move(waiting.text), unheard);
}

}  // namespace

bool take_requests(const IntakeContext& ctx) {
    if (!ctx.intake.requests) return false;
    const Store& store = ctx.cmd.store;
    bool changed = false;
    JournaledChanges journaled;
    UnheardAdds unheard;
    for (ipc::IpcItem& item : ctx.intake.requests.drain()) {
        // Its connection has answered "timeout" already: carrying it out now would contradict that.
        if (item.expired()) continue;
        std::string answer;
        const std::uint64_t first_id = store.list.next_id();
        const std::uint64_t revision = store.list.list_revision();
        const std::uint64_t watch = store.list.watch_changes();
        ctx.intake.answer_after.reset();
        // A phone's request always waits for its answer, an add included.
        if (item.request.from_remote || ipc::is_query(item.request)) {
            answer = answer_query(ctx.links(), std::move(item.request));
        } else {
            // A hand-off; its connection answered "ok" when it took it.
            auto added = take_incoming_links(ctx.links(), std::move(item.request));
            answer = added ? *added : "ok";
        }
        const bool list_changed = store.list.list_revision() != revision;
        changed = changed || list_changed;
        if (!item.reply) continue;
        WaitingAnswer waiting{
            std::move(*item.reply), std::move(answer), {}, {}, added_since(store.list, first_id)};
        auto after = std::move(ctx.intake.answer_after);
        // An answer to a change of the list is given once the list is on disk with it: adds and removals
        // alone once the journal holds them, anything else once the whole list is written.
        if (auto lines = !after && list_changed && ctx.cmd.saving.list_saver
                             ? journal_lines_for(store.list, ctx.cmd.settings.now(), watch)
                             : std::nullopt) {
            journaled.lines += lines->lines;
            journaled.answers.push_back(std::move(waiting));
            if (!lines->removals) journaled.revisions.emplace_back(revision, store.list.list_revision());
        } else if (after || (list_changed && ctx.cmd.saving.list_saver)) {
            waiting.done = std::move(after);
            ctx.intake.waiting_answers.push_back(std::move(waiting));
        } else {
            answer_waiting(waiting, std::move(waiting.text), unheard);
        }
    }
    // One flush for the whole batch.
    answer_journaled(ctx.intake, *store.clock, store.list, ctx.pass.tick, std::move(journaled), unheard);
    save_for_waiting_answers(ctx.intake.waiting_answers, store, ctx.cmd.saving, ctx.cmd.tell.face,
                             ctx.pass.tick, unheard);
    withdraw_unheard_adds(ctx.cmd.starter(), ctx.cmd.tell, std::move(unheard));
    return changed;
}

UnheardAdds send_waiting_answers(std::vector<WaitingAnswer>& waiting_answers, const Store& store,
                                 const ListSaving& saving, const std::shared_ptr<AppFace>& face,
                                 TickState& tick) {
    // The work of a request that waited for it is done: the list it changed is written before the answer.
    for (WaitingAnswer& waiting : waiting_answers)
        if (waiting.done && *waiting.done && !waiting.saved_write) {
            waiting.done.reset();
            if (!saving.list_saver) waiting.saved_write = 0;
        }
    UnheardAdds unheard;
    save_for_waiting_answers(waiting_answers, store, saving, face, tick, unheard);
    const std::uint64_t written = saving.list_saver ? saving.list_saver->written() : 0;
    std::erase_if(waiting_answers, [&](WaitingAnswer& waiting) {
        if (!waiting.saved_write || *waiting.saved_write > written) return false;
        answer_waiting(waiting, answer_after_save(saving.list_saver, std::move(waiting.text)), unheard);
        return true;
    });
    return unheard;
}

void run_loop_tick(const TickContext& ctx, PowerState& power) {
    const TickHalf half = tick_before_power_step(ctx);
    queue_power_step(ctx.starter(), ctx.tell, ctx.tick, power);
    tick_after_power_step(ctx, half);
}

void run_loop_pass(const IntakeContext& ctx) {
    using Step = platform::FrameStep;
    const CommandContext& cmd = ctx.cmd;
    const platform::Clock& clock = *cmd.store.clock;
    // Each step is published for the freeze watch, which names the one a stalled frame is in.
    platform::enter_frame_step(Step::Commands);
    if (take_requests(ctx) && cmd.tell.face) cmd.tell.face->request_repaint();
    drop_stale_page_links(ctx.intake.page_parts, clock.steady_now());
    platform::enter_frame_step(Step::Progress);
    take_file_look_answers(ctx.links());
    drop_stale_video_lookups(ctx.intake, clock);
    platform::enter_frame_step(Step::NetworkSettings);
    check_system_script(cmd.reach, cmd.settings, clock);
    platform::enter_frame_step(Step::AdapterWatch);
    follow_adapter(cmd.starter(), cmd.tell.face, ctx.intake);
    platform::enter_frame_step(Step::DownloadLimits);
    restart_due_downloads(cmd.starter());
    platform::enter_frame_step(Step::Progress);
    run_loop_tick(ctx.pass, ctx.power);
    withdraw_unheard_adds(cmd.starter(), cmd.tell,
                          send_waiting_answers(ctx.intake.waiting_answers, cmd.store, cmd.saving,
                                               cmd.tell.face, ctx.pass.tick));
    platform::enter_frame_step(Step::RemoteTorrents);
    cmd.ports.torrents->collect_remote_torrents();
    platform::enter_frame_step(Step::Progress);
    cmd.ports.places->collect_place_answers();
    platform::enter_frame_step(Step::RemoteTorrents);
    wake_for_worker_notices(cmd.tell.face);
    show_notices(ctx.intake, cmd.store.commands, ctx.headless);
    platform::enter_frame_step(Step::DownloadLimits);
    apply_download_limits(ctx.intake, cmd.store, cmd.settings.now());
    platform::enter_frame_step(Step::UpdateCheck);
    schedule_update_checks(ctx.intake.update_schedule, cmd.reach, cmd.settings, clock, cmd.ports,
                           ctx.pass.tick, ctx.headless);
    platform::enter_frame_step(Step::Torrents);
    cmd.ports.torrents->run_torrent_tick();
    if (auto due = cmd.ports.torrents->torrent_tick_due_in()) ask_frame_after(ctx.pass.tick, *due);
}

}  // namespace kzo::app
