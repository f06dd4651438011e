/*
 * Carries a finished download from its progress window to the window or summary that reports it.
 * mark_groups notes which groups to watch and has to run before complete_windows_step, because
 * finish_completion uses those marks to leave a grouped download to its group.
 * complete_windows_step holds a download with a visible progress window in pending_closes until
 * kCloseDelay has passed. finished_groups_step reports a watched group once none of its members is
 * pending. They share one CompletionState, whose snooze turns windows into a count, and
 * snooze_and_close_frames asks for the frames that end both waits.
 */
#include "app/core/tick/completion_windows.hpp"
#include "app/core/tick/completion_parts.hpp"

#include <algorithm>
#include <array>
#include <map>

#include "app/core/commands/stop_commands.hpp"
#include "app/core/jobs/archive_tests.hpp"
#include "app/core/tick/background_tick.hpp"
#include "app/core/tick/tick_context.hpp"
#include "app/core/view/list/download_texts.hpp"
#include "platform/runtime/log.hpp"
#include "platform/text/text.hpp"

namespace kzo::app {

namespace {

constexpr std::string_view kTickLogTarget = "kzo_app::tick";

// Wall clock in whole seconds, the unit of the snooze's end and of its saved setting. The close
// delay is measured on the steady clock instead.
std::int64_t unix_now(const platform::Clock& clock) {
    return std::chrono::duration_cast<std::chrono::seconds>(clock.system_now().time_since_epoch()).count();
}

// A record without a known size counts with the bytes it fetched: no size and 500 downloaded give
// 500.
std::uint64_t size_of(const model::Item& item) {
    return item.size.value_or(item.downloaded);
}

void ask_for(const std::shared_ptr<AppFace>& face, WindowKind kind, std::optional<std::uint64_t> item) {
    if (face) face->request_window(WindowRequest{kind, item});
}

// The completion of one download once its progress window has shown it long enough (or had none to show).
void finish_completion(const CompletionParts& parts, std::uint64_t id,
                       const std::set<std::uint64_t>& info_window_ids) {
    CompletionState& c = parts.completion;
    StartState& starting = parts.store.commands.starting;
    auto& windows = starting.progress_windows;
    bool actions_ran = false;
    // Only a window with show_complete off runs the actions chosen in it, and then no "Download
    // complete" window follows. Without a window, or with show_complete on, the general setting
    // decides below.
    if (auto w = std::ranges::find(windows, id, &ProgressWindowState::id);
        w != windows.end() && !w->show_complete) {
        WhenDoneActions actions;
        actions.hang_up = w->hang_up;
        actions.exit = w->exit_when_done;
        // Forced closing counts only together with turning off; force_close set alone is passed on
        // as false.
        actions.force_close = w->turn_off && w->force_close;
        if (w->turn_off) actions.turn_off = w->turn_off_mode;
        actions_ran = true;
        if (c.when_queue_done) c.when_queue_done(actions);
    }
    // This erases the entry the actions were read from, so it has to come after them.
    close_progress_window(starting, id);
    // The file-information window that added it decides with its answer.
    if (info_window_ids.contains(id)) return;
    // Its group decides once the whole group has ended.
    if (c.grouped_completions.erase(id)) return;
    if (!actions_ran && parts.settings->show_complete)
        open_complete_window(parts.store, parts.tell.face, c, parts.tick, id);
}

// Both tables are indexed by the SnoozeChoice value: index 1 is Hour and 3600 seconds. Restart, at
// index 3, has a name but no length, so it has to be handled before kSnoozeSeconds is read.
constexpr std::array<std::int64_t, 3> kSnoozeSeconds = {1800, 3600, 28800};
constexpr std::array<std::string_view, 4> kSnoozeNames = {"HalfHour", "Hour", "EightHours", "Restart"};

}  // namespace

// The end itself is no longer snoozed: with until at 1000, second 999 is snoozed and 1000 is not.
// snooze_and_close_frames ends the snooze at the same second.
bool snooze_active(const CompleteSnooze& snooze, std::int64_t now_unix) {
    return snooze.kind == CompleteSnooze::Kind::UntilRestart ||
           (snooze.kind == CompleteSnooze::Kind::Timed && now_unix < snooze.until);
}

// Only a timed snooze can come back here, since apply_snooze saves no time for Restart. A saved
// time that has passed is ignored but stays in the settings.
CompleteSnooze snooze_at_start(const model::Settings& settings, std::int64_t now_unix) {
    if (settings.complete_snoozed_until && *settings.complete_snoozed_until > now_unix)
        return {CompleteSnooze::Kind::Timed, *settings.complete_snoozed_until};
    return {};
}

void apply_snooze(const SettingsDoor& settings, const platform::Clock& clock, CompletionState& c,
                  SnoozeChoice choice) {
    const auto index = static_cast<std::size_t>(choice);
    // A value outside the tables changes neither the state nor the settings.
    if (index >= kSnoozeNames.size()) return;
    if (choice == SnoozeChoice::Restart) {
        c.snooze = {CompleteSnooze::Kind::UntilRestart, 0};
        // An earlier timed snooze may still be saved; left there, it would come back at the next
        // start although this choice ends with the restart.
        change_settings(settings, [&](model::Settings& s) { s.complete_snoozed_until.reset(); });
    } else {
        // Hour chosen at second 10000 gives 13600. The same value goes to the state and to the
        // settings, so a restart goes on with the same end.
        const std::int64_t until = unix_now(clock) + kSnoozeSeconds[index];
        c.snooze = {CompleteSnooze::Kind::Timed, until};
        change_settings(settings, [&](model::Settings& s) { s.complete_snoozed_until = until; });
    }
    c.snoozed_completions = 0;
    log::info(kTickLogTarget, "download complete snoozed: " + std::string(kSnoozeNames[index]));
}

void end_snooze_by_hand(const SettingsDoor& settings, CompletionState& c) {
    // State, saved time and count are reset together; with the saved time left in place,
    // snooze_at_start could bring the ended snooze back.
    c.snooze = {};
    change_settings(settings, [&](model::Settings& s) { s.complete_snoozed_until.reset(); });
    c.snoozed_completions = 0;
    log::info(kTickLogTarget, "download complete: the snooze ended by hand");
}

void apply_window_answer(const SettingsDoor& settings, const platform::Clock& clock,
                         CompletionState& completion, bool dont_show_again, std::uint8_t snooze_choice) {
    if (dont_show_again) change_settings(settings, [&](model::Settings& s) { s.show_complete = false; });
    // Both answers may be given at once. The byte is compared with the table size before the cast,
    // so a value of 4 or more starts no snooze.
    if (snooze_choice < kSnoozeNames.size())
        apply_snooze(settings, clock, completion, static_cast<SnoozeChoice>(snooze_choice));
}

// A snapshot made when the window is queued. Later changes of the record don't reach it by
// themselves, which is why follow_settled_moves and the drag reports write the path into the open
// windows.
CompleteWindowState complete_window_state(const JobState& jobs, const TickState& tick,
                                          const model::Item& item) {
    CompleteWindowState out;
    out.id = item.id;
    // A finished video names the file it fetched, not the page it came from.
    out.address = item.video && !jobs.has_task(item.id) && item.file_url ? *item.file_url : item.url;
    out.path = item.dest;
    out.path_valid_text = platform::is_valid_utf8(item.dest.native());
    out.size = size_of(item);
    if (auto run = tick.runs.find(item.id); run != tick.runs.end()) out.notes = run->second.notes;
    out.checksum_text = checksum_warning_text(item, false);
    out.moved_away = item.moved_away;
    return out;
}

CompleteSummaryState build_complete_summary(std::uint64_t group, const std::vector<std::uint64_t>& completed,
                                            const std::vector<std::uint64_t>& failed,
                                            const std::vector<model::Item>& items) {
    auto find = [&](std::uint64_t id) -> const model::Item* {
        auto it = std::ranges::find(items, id, &model::Item::id);
        return it == items.end() ? nullptr : &*it;
    };
    CompleteSummaryState out;
    out.group = group;
    out.ids = completed;
    // Completed ids come first, so the path and folder below are those of a completed download
    // while one is still listed. With completed {4, 7}, failed {9} and 4 gone from the list, ids
    // stays {4, 7, 9}, completed is 1 and first_path is that of 7.
    out.ids.insert(out.ids.end(), failed.begin(), failed.end());
    for (std::uint64_t id : failed)
        if (const model::Item* item = find(id))
            out.failed.push_back({item->file_name, item->error.value_or("")});
    for (std::uint64_t id : completed) {
        const model::Item* item = find(id);
        if (!item) continue;
        ++out.completed;
        // Failed downloads add nothing to the total, however much they fetched.
        out.total_bytes += size_of(*item);
    }
    for (std::uint64_t id : out.ids) {
        if (const model::Item* item = find(id)) {
            out.first_path = item->dest;
            if (item->dest.has_parent_path()) out.folder = item->dest.parent_path();
            break;
        }
    }
    return out;
}

void open_complete_window(const Store& store, const std::shared_ptr<AppFace>& face,
                          CompletionState& completion, const TickState& tick, std::uint64_t id) {
    CompletionState& c = completion;
    // The snooze is checked before the record is looked up, so a completion is counted even when
    // its record is gone.
    if (snooze_active(c.snooze, unix_now(*store.clock))) {
        ++c.snoozed_completions;
        return;
    }
    const model::Item* item = store.list.find_item(id);
    if (!item) return;
    // The state is queued before the face is asked, so the window's data is there when the request
    // arrives.
    c.windows.push_back(complete_window_state(store.jobs, tick, *item));
    ask_for(face, WindowKind::Complete, id);
}

void close_progress_window(StartState& starting, std::uint64_t id) {
    std::erase_if(starting.progress_windows, [id](const ProgressWindowState& w) { return w.id == id; });
    starting.minimized_progress.erase(id);
}

// A failed member makes its group watched but gets no entry in grouped_completions, because that
// set only tells finish_completion to hold back a "Download complete" window.
void mark_groups(const ListState& list, CompletionState& c, const std::vector<std::uint64_t>& completed,
                 const std::vector<std::uint64_t>& failed) {
    for (std::uint64_t id : completed) {
        const model::Item* item = list.find_item(id);
        if (!item || !item->group) continue;
        c.group_runs.insert(*item->group);
        c.grouped_completions.insert(id);
    }
    for (std::uint64_t id : failed)
        if (const model::Item* item = list.find_item(id); item && item->group)
            c.group_runs.insert(*item->group);
}

void follow_settled_moves(const ListState& list, CompletionState& completion,
                          const std::vector<std::uint64_t>& settled) {
    for (CompleteWindowState& w : completion.windows) {
        if (std::ranges::find(settled, w.id) == settled.end()) continue;
        if (const model::Item* item = list.find_item(w.id)) w.path = item->dest;
    }
}

void complete_windows_step(const CompletionParts& parts, const std::vector<std::uint64_t>& completed) {
    const Store& store = parts.store;
    CompletionState& c = parts.completion;
    std::set<std::uint64_t> info_window_ids;
    for (const WaitingLink& link : parts.file_info_windows)
        if (link.item_id) info_window_ids.insert(*link.item_id);

    const auto now = store.clock->steady_now();
    std::vector<std::uint64_t> due;
    for (std::uint64_t id : completed) {
        const auto& windows = store.commands.starting.progress_windows;
        auto w = std::ranges::find(windows, id, &ProgressWindowState::id);
        // Only a visible progress window delays the completion. With none, or a hidden one, there
        // is nothing to show and the download is finished in this call.
        if (w != windows.end() && !w->hidden)
            c.pending_closes.push_back({id, now});
        else
            due.push_back(id);
    }
    // The window has shown the completed state long enough; a record that changed meanwhile is dropped.
    std::vector<PendingClose> younger;
    for (const PendingClose& close : c.pending_closes) {
        if (now - close.since < kCloseDelay) {
            younger.push_back(close);
            continue;
        }
        const model::Item* item = store.list.find_item(close.id);
        if (item && item->status == model::DownloadStatus::Complete) due.push_back(close.id);
    }
    // Stored before the completions are finished, so the callbacks run there meet a list without
    // the entries already taken as due.
    c.pending_closes = std::move(younger);
    for (std::uint64_t id : due) finish_completion(parts, id, info_window_ids);
}

// Tells how one download counts for its watched group. The pending tests come before the status,
// because a Complete record may still be under test and a download may wait for a helper without
// having a task.
GroupMember group_member_state(const CompletionState& completion, const JobState& jobs,
                               const StartState& starting, const std::set<std::uint64_t>& running_queue_ids,
                               const model::Item& item) {
    if (!item.group || !completion.group_runs.contains(*item.group)) return GroupMember::None;
    using model::DownloadStatus;
    const std::uint64_t id = item.id;
    const auto& quota_stopped = jobs.limit.stopped();
    // A queued or stopped download counts as waiting for its turn only while a queue that holds it
    // runs and its id is not in stopped_ids. Otherwise it would keep the group open with nothing
    // left to start it.
    const bool waits_in_queue =
        (item.status == DownloadStatus::Queued || item.status == DownloadStatus::Stopped) &&
        running_queue_ids.contains(id) && !starting.stopped_ids.contains(id);
    // A completion held back for its archive test (or the repair after it) is still to be reported.
    const bool tested = item.testing || (jobs.archive_tests && jobs.archive_tests->look_pending(id));
    if (jobs.has_task(id) || tested || item.status == DownloadStatus::Downloading ||
        std::ranges::find(quota_stopped, id) != quota_stopped.end() ||
        starting.helper_update_waits.contains(id) || waits_in_queue)
        return GroupMember::Pending;
    if (item.status == DownloadStatus::Complete) return GroupMember::Complete;
    if (item.status == DownloadStatus::Error) return GroupMember::Failed;
    // Such a member no longer holds the group open and appears in neither list, for example one
    // stopped outside a running queue.
    return GroupMember::GivenUp;
}

void finished_groups_step(const Store& store, const model::Settings& settings,
                          const std::shared_ptr<AppFace>& face, CompletionState& completion,
                          const TickState& tick) {
    CompletionState& c = completion;
    if (c.group_runs.empty()) return;
    std::set<std::uint64_t> running_queue_ids;
    for (std::size_t q = 0; q < store.list.queues().size(); ++q)
        if (queue_is_running(store, q))
            running_queue_ids.insert(store.list.queues()[q].items.begin(),
                                     store.list.queues()[q].items.end());

    struct Tally {
        std::vector<std::uint64_t> completed;
        std::vector<std::uint64_t> failed;
        bool pending = false;
    };
    std::map<std::uint64_t, Tally> tallies;
    for (const model::Item& item : store.list.items()) {
        const GroupMember state =
            group_member_state(c, store.jobs, store.commands.starting, running_queue_ids, item);
        if (state == GroupMember::None) continue;
        Tally& tally = tallies[*item.group];
        if (state == GroupMember::Pending) tally.pending = true;
        if (state == GroupMember::Complete) tally.completed.push_back(item.id);
        if (state == GroupMember::Failed) tally.failed.push_back(item.id);
    }

    const std::int64_t now = unix_now(*store.clock);
    // A copy, because the loop erases from group_runs while it goes through the groups.
    const std::vector<std::uint64_t> watched(c.group_runs.begin(), c.group_runs.end());
    for (std::uint64_t group : watched) {
        auto tally = tallies.find(group);
        if (tally != tallies.end() && tally->second.pending) continue;
        // The watch ends here even when nothing is shown: a group whose members were all removed
        // or given up is dropped without a log line or a window.
        c.group_runs.erase(group);
        if (tally == tallies.end() || (tally->second.completed.empty() && tally->second.failed.empty()))
            continue;
        const Tally& t = tally->second;
        // The marks go, so these downloads never form a group again.
        for (const auto* ids : {&t.completed, &t.failed})
            for (std::uint64_t id : *ids)
                store.list.edit(id, [](model::Item& member) { member.group.reset(); });
        log::info(kTickLogTarget, "group " + std::to_string(group) +
                                      " done: " + std::to_string(t.completed.size()) + " finished, " +
                                      std::to_string(t.failed.size()) + " failed");
        if (snooze_active(c.snooze, now)) {
            // Failures are not counted: a group with three finished and one failed adds 3.
            c.snoozed_completions += t.completed.size();
        } else if (settings.show_complete) {
            // One completed and one given up get the ordinary window, since the given-up one is in
            // neither list. Two completed, one completed with one failed, or a lone failure get
            // the summary.
            if (t.completed.size() == 1 && t.failed.empty()) {
                open_complete_window(store, face, completion, tick, t.completed.front());
            } else {
                c.summaries.push_back(
                    build_complete_summary(group, t.completed, t.failed, store.list.items()));
                // The request names no download; the data to show is the summary just queued.
                ask_for(face, WindowKind::GroupDone, std::nullopt);
            }
        }
    }
}

void snooze_and_close_frames(const SettingsDoor& settings, const platform::Clock& clock,
                             CompletionState& completion, TickState& tick) {
    CompletionState& c = completion;
    const std::int64_t now = unix_now(clock);
    if (c.snooze.kind == CompleteSnooze::Kind::Timed && now >= c.snooze.until) {
        c.snooze = {};
        log::info(kTickLogTarget, "download complete: the snooze is over");
        c.snoozed_completions = 0;
        change_settings(settings, [&](model::Settings& s) { s.complete_snoozed_until.reset(); });
    }
    // At most 60 seconds ahead, so the time left is taken from the wall clock again and again:
    // 1800 seconds left ask for a frame in 60, 45 left for one in 45.
    if (c.snooze.kind == CompleteSnooze::Kind::Timed && c.snooze.until > now)
        ask_frame_after(tick, std::chrono::seconds(std::min<std::int64_t>(c.snooze.until - now, 60)));
    if (!c.pending_closes.empty()) {
        // The first of the oldest: a stable minimum.
        auto oldest = std::ranges::min_element(c.pending_closes, {}, &PendingClose::since);
        const auto age = clock.steady_now() - oldest->since;
        // An entry already past the delay asks for a frame at once; the subtraction would give a
        // negative wait. The closing itself is done by complete_windows_step.
        ask_frame_after(tick, age >= kCloseDelay ? std::chrono::steady_clock::duration::zero()
                                                 : std::chrono::steady_clock::duration(kCloseDelay - age));
    }
}

}  // namespace kzo::app
