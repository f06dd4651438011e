/*
 * Runs finished downloads through the completion steps on a fake clock and checks what the user
 * gets: a complete window, one summary for a group, a snoozed count, or nothing. The steps share
 * the state in core->completion, the progress windows under core->commands.starting and the frame
 * request in core->tick. Where a group is run to its end, mark_groups comes first, then the step
 * that takes the finished ids, then the step that ends groups. Time passes only through
 * clock.advance, and a wait that has run out takes effect only when a step or a tick is called
 * afterwards. Two tests go through the whole background tick with a fake run instead of calling
 * the steps.
 */
#include "app/core/tick/completion_windows.hpp"

#include <gtest/gtest.h>

#include "app/core/commands/move_rename.hpp"
#include "app/core/commands/stop_commands.hpp"
#include "app/core/tests/core_fixture.hpp"
#include "app/core/tick/background_tick.hpp"
#include "app/core/view/list/download_texts.hpp"
#include "engine/request/running.hpp"
#include "testing/eventually.hpp"
#include "testing/file_text.hpp"

namespace kzo::app {
namespace {

using namespace std::chrono_literals;
using model::DownloadStatus;
using namespace core_names;

// Built with a fake clock and nothing in the list; each test adds its records.
struct Completions : ::testing::Test {
    CoreFixture f;
    // The core keeps a pointer to this clock, so the clock is declared before it: members are
    // destroyed in reverse order, and the core must go first.
    platform::FakeClock clock;
    std::unique_ptr<AppCore> core;

    Completions() {
        BuildOptions o = f.options();
        o.clock = &clock;
        core = f.build(empty_store(), o);
        // A complete window opens only with this setting on, so it is set here and not left to the
        // default.
        change_settings(*core, [&](model::Settings& s) { s.show_complete = true; });
    }
    // The returned reference points into the core's own list, so it shows later edits of the
    // record. Read it before the next add, which may move the records.
    const model::Item& add(std::uint64_t id, DownloadStatus status, std::optional<std::uint64_t> group = {}) {
        model::Item item;
        item.id = id;
        item.url = "https://example.test/f" + std::to_string(id);
        item.file_name = "f" + std::to_string(id) + ".bin";
        item.dest = f.dir.path() / item.file_name;
        item.status = status;
        item.group = group;
        // Sizes differ by id so that a total shows which records went into it: ids 1, 2, 3 and 5
        // give 11000, all five would give 15000.
        item.size = 1000 * id;
        core->add_item(item);
        return core->items().back();
    }
    // Puts the window state straight into the list, with no start command, and returns the stored
    // one so a test can change it in place, as the box-off rows do.
    ProgressWindowState& progress(std::uint64_t id) {
        ProgressWindowState w;
        w.id = id;
        core->commands.starting.progress_windows.push_back(w);
        return core->commands.starting.progress_windows.back();
    }
    // Stands for one tick in which these ids finished. An empty list is a tick with nothing new,
    // which still works through the pending closes.
    void complete(const std::vector<std::uint64_t>& ids) {
        complete_windows_step({core->command_context().store, core->command_context().tell, core->settings,
                               core->completion, core->tick, core->intake.file_info_windows},
                              ids);
    }
    // Call it after complete() in the same round: the group's finished downloads have to be taken
    // in before the group can be summed up.
    void groups_done() {
        finished_groups_step(core->command_context().store, *core->settings, core->face, core->completion,
                             core->tick);
    }
    std::vector<std::uint64_t> window_ids() const {
        std::vector<std::uint64_t> out;
        for (const auto& w : core->completion.windows) out.push_back(w.id);
        return out;
    }
    // Whole seconds of the fake system time, the unit in which a snooze's end is held and saved.
    std::int64_t unix_now() const {
        return std::chrono::duration_cast<std::chrono::seconds>(clock.system_now().time_since_epoch())
            .count();
    }
};

// The "Download complete" window open for a finished download shows the file where Move/Rename put it, so
// its Open and Open folder reach the file; another download's window stays as it was.
TEST_F(Completions, AnOpenCompleteWindowFollowsItsMovedFile) {
    // Download 2 is the control: its window is made the same way, so a move applied to the wrong
    // window would show up there.
    for (std::uint64_t id : {1u, 2u}) {
        const model::Item& item = add(id, DownloadStatus::Complete);
        kzo::testing::write_file(item.dest, "finished bytes");
        core->completion.windows.push_back(complete_window_state(core->jobs, core->tick, item));
    }
    // Both the folder and the name change, and the test does not create the new folder itself.
    const std::filesystem::path moved = f.dir.path() / "elsewhere" / "film.bin";
    const CommandContext ctx = core->command_context();
    move_rename(ctx.store, *ctx.ports.torrents, ctx.tell, ctx.saving, 1, moved);
    // The outcome of the move passes through move_results, which the ticks empty, so each try runs
    // a tick. Without this wait the paths below could be read before the move was applied.
    ASSERT_TRUE(kzo::testing::eventually([&] {
        background_tick(core->tick_context());
        return core->commands.move_results.empty();
    }));
    ASSERT_EQ(core->find_item(1)->dest, moved);
    ASSERT_EQ(core->completion.windows.size(), 2u);
    EXPECT_EQ(core->completion.windows[0].path, moved);
    EXPECT_EQ(core->completion.windows[1].path, f.dir.path() / "f2.bin");
}

// A visible progress window holds its completion back for 300 ms: the first step only notes a
// pending close, and the step at 300 ms closes that window and opens the complete one.
TEST_F(Completions, AVisibleProgressWindowShowsTheCompletionBeforeTheCompleteWindowOpens) {
    add(1, DownloadStatus::Complete);
    progress(1);
    complete({1});
    EXPECT_TRUE(core->completion.windows.empty());
    ASSERT_EQ(core->completion.pending_closes.size(), 1u);
    EXPECT_EQ(core->commands.starting.progress_windows.size(), 1u);

    // 299 ms is the last millisecond of the wait, and one more reaches it exactly, so the limit
    // itself already counts as due.
    clock.advance(299ms);
    complete({});
    EXPECT_TRUE(core->completion.windows.empty());
    clock.advance(1ms);
    complete({});
    EXPECT_TRUE(core->commands.starting.progress_windows.empty());
    EXPECT_TRUE(core->completion.pending_closes.empty());
    EXPECT_EQ(window_ids(), (std::vector<std::uint64_t>{1}));
    // Opening has two halves, the state in completion.windows and the request to the face; the
    // state alone would not put a window on the screen.
    EXPECT_EQ(f.face->windows.back(), (WindowRequest{WindowKind::Complete, 1}));
}

// Closing goes by download id, not by position, so it takes out every window of that id: from 1,
// 2, 1, 3 closing 1 leaves 2, 3.
TEST_F(Completions, ClosingADownloadsProgressWindowsKeepsTheOthersInOrder) {
    struct Case {
        const char* name;
        std::vector<std::uint64_t> before;
        std::uint64_t closed;
        std::vector<std::uint64_t> after;
    };
    const Case cases[] = {
        {"none of that download", {1, 2}, 3, {1, 2}},
        {"two of one download", {1, 2, 1, 3}, 1, {2, 3}},
        {"an empty list", {}, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core->commands.starting.progress_windows.clear();
        for (std::uint64_t id : c.before) progress(id);
        // The mark is set in each row, also where no window matches, as it has to go even when
        // there is nothing to close.
        core->commands.starting.minimized_progress.insert(c.closed);
        close_progress_window(core->commands.starting, c.closed);
        std::vector<std::uint64_t> left;
        for (const ProgressWindowState& w : core->commands.starting.progress_windows) left.push_back(w.id);
        EXPECT_EQ(left, c.after);
        EXPECT_FALSE(core->commands.starting.minimized_progress.contains(c.closed));
    }
}

// The global setting decides when there is no progress window. A progress window's own box and its
// when-done choices come before it, and an open file-information window keeps the complete window
// away even with the setting on.
TEST_F(Completions, WhoDecidesTheCompletion) {
    struct Case {
        const char* name;
        bool hidden_window;
        bool box_off;  // "Show download complete dialog" off
        bool turn_off;
        bool info_window;  // a file-information window added it and is still open
        bool setting_on;
        bool opens;
        // Empty means when_queue_done must not be called at all. A value, even a default one,
        // means exactly one call.
        std::optional<WhenDoneActions> actions;
    };
    const WhenDoneActions turn_off{false, true, true, model::TurnOff::Hibernate};
    const Case cases[] = {
        {"no progress window", false, false, false, false, true, true, std::nullopt},
        {"the setting is off", false, false, false, false, false, false, std::nullopt},
        {"the box off and turn-off on", false, true, true, false, true, false, turn_off},
        {"the box off, nothing chosen", false, true, false, false, true, false, WhenDoneActions{}},
        {"the file-information window decides", false, false, false, true, true, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row uses id 1 again, so the records, windows and waiting links of the row before
        // have to go first. The queues and the next id are kept.
        core->load({}, core->queues(), core->next_id());
        core->completion = {};
        core->commands.starting.progress_windows.clear();
        core->intake.file_info_windows.clear();
        std::vector<WhenDoneActions> ran;
        // Records the actions instead of carrying them out, so a row can check both how often they
        // were asked for and with what.
        core->completion.when_queue_done = [&](const WhenDoneActions& a) { ran.push_back(a); };
        change_settings(*core, [&](model::Settings& s) { s.show_complete = c.setting_on; });
        add(1, DownloadStatus::Complete);
        if (c.box_off) {
            ProgressWindowState& w = progress(1);
            w.hidden = true;  // closes at once
            w.show_complete = false;
            w.exit_when_done = true;
            // The mode and force_close are set in both box-off rows. With turn_off false the
            // expected actions hold only the exit, so neither of the two may come through by
            // itself.
            w.turn_off = c.turn_off;
            w.turn_off_mode = model::TurnOff::Hibernate;
            w.force_close = true;  // only with the turn-off
        }
        if (c.info_window) {
            WaitingLink link;
            // The link's item_id is what ties the file-information window to download 1.
            link.item_id = 1;
            core->intake.file_info_windows.push_back(link);
        }
        complete({1});
        EXPECT_EQ(!core->completion.windows.empty(), c.opens);
        EXPECT_TRUE(core->commands.starting.progress_windows.empty());
        if (c.actions) {
            WhenDoneActions expected = *c.actions;
            // The rows with actions are the box-off ones, where exit_when_done is set, so the exit
            // is added here and not repeated in the table.
            expected.exit = true;
            EXPECT_EQ(ran, (std::vector<WhenDoneActions>{expected}));
        } else {
            EXPECT_TRUE(ran.empty());
        }
    }
}

// A pending close is checked again when it comes due: the record must still be there and still be
// complete, or no window opens for it.
TEST_F(Completions, APendingCloseOfARecordThatChangedOrWentIsDropped) {
    add(1, DownloadStatus::Complete);
    add(2, DownloadStatus::Complete);
    progress(1);
    progress(2);
    complete({1, 2});
    // Download 1 starts again while its close is pending, and download 2 leaves the list
    // altogether.
    core->set_status(1, DownloadStatus::Downloading, "");
    core->edit_items([](std::vector<model::Item>& items) {
        return std::erase_if(items, [](const model::Item& i) { return i.id == 2; }) > 0;
    });
    // Past the 300 ms, so a close that was still honoured would open its window in the next step.
    clock.advance(400ms);
    complete({});
    EXPECT_TRUE(core->completion.pending_closes.empty());
    EXPECT_TRUE(core->completion.windows.empty());
}

TEST_F(Completions, TheCompleteWindowNamesTheFileAndItsChecksumWarning) {
    const model::Item& item = add(1, DownloadStatus::Complete);
    // With no size the window falls back to the 77 bytes downloaded. With a video and a file_url
    // it shows that address, not the record's own url.
    core->edit(item.id, [&](model::Item& held) {
        held.size.reset();
        held.downloaded = 77;
        held.video.emplace();
        held.file_url = "https://cdn.example.test/v.mp4";
        held.checksum_warning = model::HashAlgo::Sha256;
        held.moved_away = true;
    });
    // Notes are kept by download id in the tick's runs, not in the record, which is why the window
    // state is built from the tick as well.
    core->tick.runs[1].notes = {"kept the old copy"};
    const CompleteWindowState state = complete_window_state(core->jobs, core->tick, item);
    EXPECT_EQ(state.address, "https://cdn.example.test/v.mp4");
    EXPECT_EQ(state.size, 77u);
    EXPECT_EQ(state.notes, (std::vector<std::string>{"kept the old copy"}));
    EXPECT_EQ(
        state.checksum_text,
        "Downloaded, but the server's SHA-256 checksum didn't match; the file may still be fine. Check it if "
        "it matters");
    EXPECT_TRUE(state.moved_away);
    // A new window starts without an answer, so closing it untouched starts no snooze.
    EXPECT_EQ(state.choice, kNoChoice);
    // A download that is not complete has no checksum text.
    core->edit(item.id, [&](model::Item& held) { held.status = DownloadStatus::Error; });
    EXPECT_EQ(checksum_warning_text(item, false), std::nullopt);
}

// While download 5 is still running the group stays in group_runs and the finished members open no
// windows of their own. Its end lets the whole group out as one summary.
TEST_F(Completions, AGroupOfFiveWithOneFailureGivesOneSummaryWhenTheLastEnds) {
    for (std::uint64_t id = 1; id <= 5; ++id) add(id, DownloadStatus::Downloading, 7);
    for (std::uint64_t id = 1; id <= 3; ++id)
        core->edit(id, [&](model::Item& held) { held.status = DownloadStatus::Complete; });
    core->set_status(4, DownloadStatus::Error, "");
    core->edit(4, [&](model::Item& held) { held.error = "gone"; });
    // The first list holds the ids that completed, the second those that failed. Both kinds put
    // their group under watch.
    mark_groups(*core, core->completion, {1, 2, 3}, {4});
    complete({1, 2, 3});
    groups_done();
    EXPECT_TRUE(core->completion.windows.empty());
    EXPECT_TRUE(core->completion.summaries.empty());
    EXPECT_TRUE(core->completion.group_runs.contains(7));

    core->set_status(5, DownloadStatus::Complete, "");
    mark_groups(*core, core->completion, {5}, {});
    complete({5});
    groups_done();
    EXPECT_TRUE(core->completion.windows.empty());
    ASSERT_EQ(core->completion.summaries.size(), 1u);
    const CompleteSummaryState& s = core->completion.summaries[0];
    EXPECT_EQ(s.group, 7u);
    // The completed ids come first and the failed one last, so 5 stands before 4 although it ended
    // later.
    EXPECT_EQ(s.ids, (std::vector<std::uint64_t>{1, 2, 3, 5, 4}));
    EXPECT_EQ(s.completed, 4u);
    // Only completed files count: 1000 + 2000 + 3000 + 5000 = 11000, without the 4000 of the
    // failed download.
    EXPECT_EQ(s.total_bytes, 1000u + 2000 + 3000 + 5000);
    EXPECT_EQ(s.failed, (std::vector<FailedRow>{{"f4.bin", "gone"}}));
    EXPECT_EQ(s.first_path, f.dir.path() / "f1.bin");
    EXPECT_EQ(s.folder, f.dir.path());
    EXPECT_TRUE(core->completion.group_runs.empty());
    // The group number is taken off each member once the summary is made, so the same group isn't
    // summed up again.
    for (const model::Item& item : core->items()) EXPECT_FALSE(item.group.has_value()) << item.id;
    EXPECT_GT(core->list_revision(), 0u);
    EXPECT_TRUE(core->completion.grouped_completions.empty());
}

// Archives of one group whose completions wait for their tests: the group waits for them too, so its run
// ends with one summary and no window of its own for any of them.
TEST_F(Completions, AGroupWaitsForTheArchiveTestsOfItsFinishedDownloads) {
    for (std::uint64_t id = 1; id <= 4; ++id) add(id, DownloadStatus::Complete, 7);
    // The status alone would say that all four are done; the testing flag is what keeps 2, 3 and 4
    // pending.
    for (std::uint64_t id = 2; id <= 4; ++id) core->edit(id, [](model::Item& held) { held.testing = true; });
    // Only download 1 is reported here. The others are reported one by one below, as their tests
    // end.
    mark_groups(*core, core->completion, {1}, {});
    complete({1});
    groups_done();
    EXPECT_TRUE(core->completion.windows.empty());
    EXPECT_TRUE(core->completion.summaries.empty()) << "three are still tested";
    // After 2 and 3 the group still has a member under test, so only the round for 4 may end it. A
    // summary made earlier would leave more than one, or one with fewer than 4 completed.
    for (std::uint64_t id = 2; id <= 4; ++id) {
        core->edit(id, [](model::Item& held) { held.testing = false; });
        mark_groups(*core, core->completion, {id}, {});
        complete({id});
        groups_done();
    }
    EXPECT_TRUE(core->completion.windows.empty());
    ASSERT_EQ(core->completion.summaries.size(), 1u);
    EXPECT_EQ(core->completion.summaries[0].completed, 4u);
}

// A summary is for more than a single result: with one file complete, none failed and the rest
// given up, the user gets the usual window for download 1.
TEST_F(Completions, OneCompletedAndTheRestGivenUpGivesAnOrdinaryWindow) {
    add(1, DownloadStatus::Complete, 3);
    add(2, DownloadStatus::Stopped, 3);  // stopped, in no running queue
    add(3, DownloadStatus::Stopped, 3);  // stopped by the user in a running queue
    core->edit_queues([&](std::vector<model::Queue>& queues) { queues[0].items = {3}; });
    // Running, without the power step starting its download first.
    core->queue_running.assign(core->queues().size(), false);
    core->queue_running[0] = true;
    // Being in a running queue would keep download 3 pending and the group open. The user's stop
    // overrides that and makes it given up.
    core->commands.starting.stopped_ids.insert(3);
    mark_groups(*core, core->completion, {1}, {});
    complete({1});
    groups_done();
    EXPECT_EQ(window_ids(), (std::vector<std::uint64_t>{1}));
    EXPECT_TRUE(core->completion.summaries.empty());
}

// One member is judged at a time. A pending member holds its group open; failed, given-up and
// complete ones let it end.
TEST_F(Completions, WhatKeepsAGroupPending) {
    struct Case {
        const char* name;
        DownloadStatus status;
        bool in_running_queue;
        bool user_stopped;
        bool helper_wait;
        GroupMember expected;
    };
    const Case cases[] = {
        {"downloading without a run", DownloadStatus::Downloading, false, false, false, GroupMember::Pending},
        {"queued in a running queue", DownloadStatus::Queued, true, false, false, GroupMember::Pending},
        {"stopped by the user in a running queue", DownloadStatus::Stopped, true, true, false,
         GroupMember::GivenUp},
        {"stopped, in no running queue", DownloadStatus::Stopped, false, false, false, GroupMember::GivenUp},
        {"waiting for a helper look-up", DownloadStatus::Error, false, false, true, GroupMember::Pending},
        {"failed", DownloadStatus::Error, false, false, false, GroupMember::Failed},
        {"complete", DownloadStatus::Complete, false, false, false, GroupMember::Complete},
    };
    // Only a group in group_runs is watched. Without this entry each row would give None, whatever
    // its status.
    core->completion.group_runs.insert(9);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core->load({}, core->queues(), core->next_id());
        core->commands.starting.stopped_ids.clear();
        core->commands.starting.helper_update_waits.clear();
        const model::Item& item = add(1, c.status, 9);
        std::set<std::uint64_t> running_queue_ids;
        if (c.in_running_queue) running_queue_ids.insert(1);
        if (c.user_stopped) core->commands.starting.stopped_ids.insert(1);
        // The index operator adds a default entry under id 1, and its presence is what turns an
        // Error from Failed into Pending.
        if (c.helper_wait) core->commands.starting.helper_update_waits[1];
        EXPECT_EQ(group_member_state(core->completion, core->jobs, core->commands.starting, running_queue_ids,
                                     item),
                  c.expected);
    }
    // A group nobody watches, or none at all.
    const model::Item& other = add(2, DownloadStatus::Downloading, 10);
    EXPECT_EQ(group_member_state(core->completion, core->jobs, core->commands.starting, {}, other),
              GroupMember::None);
}

// A snooze holds back windows and summaries alike and leaves only a count. It ends by itself in
// the first step that runs at or after its end time.
TEST_F(Completions, WhileSnoozedCompletionsAreOnlyCounted) {
    apply_snooze(core->command_context().settings, *core->clock, core->completion, SnoozeChoice::Hour);
    EXPECT_EQ(core->completion.snooze, (CompleteSnooze{CompleteSnooze::Kind::Timed, unix_now() + 3600}));
    // The end time is also written to the settings, so that a restart can pick the snooze up
    // again.
    EXPECT_EQ(core->settings->complete_snoozed_until, unix_now() + 3600);
    for (std::uint64_t id = 1; id <= 3; ++id) add(id, DownloadStatus::Complete, 4);
    add(5, DownloadStatus::Complete);
    mark_groups(*core, core->completion, {1, 2, 3, 5}, {});
    complete({1, 2, 3, 5});
    groups_done();
    EXPECT_TRUE(core->completion.windows.empty());
    EXPECT_TRUE(core->completion.summaries.empty());
    // Downloads are counted, not windows: the three of group 4 and the single download 5 make 4,
    // though without the snooze they would have given one summary and one window.
    EXPECT_EQ(core->completion.snoozed_completions, 4u);

    // The tick asks for a frame within a minute while the snooze lasts, and ends it on time.
    core->tick.frame_after.reset();
    snooze_and_close_frames(core->command_context().settings, *core->clock, core->completion, core->tick);
    EXPECT_EQ(core->tick.frame_after, std::chrono::steady_clock::duration(60s));
    clock.advance(3599s);
    // Cleared before each step, so the value read next comes from that step and not from an
    // earlier one.
    core->tick.frame_after.reset();
    snooze_and_close_frames(core->command_context().settings, *core->clock, core->completion, core->tick);
    // The wait is the smaller of a minute and the time left: 60 s with 3600 s to go, 1 s after
    // 3599 s have passed.
    EXPECT_EQ(core->tick.frame_after, std::chrono::steady_clock::duration(1s));
    const std::uint64_t revision = core->list_revision();
    // Now the time equals the end exactly, which already counts as over. The step then drops the
    // count and the saved end time, and the list revision moves.
    clock.advance(1s);
    snooze_and_close_frames(core->command_context().settings, *core->clock, core->completion, core->tick);
    EXPECT_EQ(core->completion.snooze.kind, CompleteSnooze::Kind::Off);
    EXPECT_EQ(core->completion.snoozed_completions, 0u);
    EXPECT_FALSE(core->settings->complete_snoozed_until.has_value());
    EXPECT_NE(core->list_revision(), revision);
    open_complete_window(core->command_context().store, core->face, core->completion, core->tick, 5);
    EXPECT_EQ(window_ids(), (std::vector<std::uint64_t>{5}));
}

TEST_F(Completions, TheSnoozeUntilRestartIsNeverSavedAndATimedOneOutlivesARestart) {
    // An older timed end is put in first, so finding the setting empty below shows that the
    // restart snooze cleared it.
    change_settings(*core, [&](model::Settings& s) { s.complete_snoozed_until = 5; });
    apply_snooze(core->command_context().settings, *core->clock, core->completion, SnoozeChoice::Restart);
    EXPECT_EQ(core->completion.snooze.kind, CompleteSnooze::Kind::UntilRestart);
    EXPECT_FALSE(core->settings->complete_snoozed_until.has_value());
    // No length of time ends this kind; only a restart or ending it by hand does.
    clock.advance(24h);
    EXPECT_TRUE(snooze_active(core->completion.snooze, unix_now()));
    end_snooze_by_hand(core->command_context().settings, core->completion);
    EXPECT_FALSE(snooze_active(core->completion.snooze, unix_now()));

    model::Settings settings = model::default_settings();
    settings.complete_snoozed_until = unix_now() + 10;
    EXPECT_EQ(snooze_at_start(settings, unix_now()),
              (CompleteSnooze{CompleteSnooze::Kind::Timed, unix_now() + 10}));
    // An end equal to the current second is already past, so a start at that moment comes up
    // without a snooze.
    settings.complete_snoozed_until = unix_now();
    EXPECT_EQ(snooze_at_start(settings, unix_now()).kind, CompleteSnooze::Kind::Off);

    // Built from a saved list, the timed snooze is back.
    model::LoadedList store = empty_store();
    store.settings.complete_snoozed_until = unix_now() + 100;
    BuildOptions o = f.options();
    o.clock = &clock;
    auto again = f.build(std::move(store), o);
    EXPECT_EQ(again->completion.snooze, (CompleteSnooze{CompleteSnooze::Kind::Timed, unix_now() + 100}));
}

TEST_F(Completions, AClosedWindowsAnswerIsCarriedOut) {
    struct Case {
        bool dont_show_again;
        // The index of the snooze picked: 0 gives 1800 seconds and 3 the snooze until restart,
        // while 4 and kNoChoice start none.
        std::uint8_t choice;
        bool show_complete_after;
        CompleteSnooze::Kind snooze;
    };
    for (const Case& c : {Case{false, kNoChoice, true, CompleteSnooze::Kind::Off},
                          Case{true, kNoChoice, false, CompleteSnooze::Kind::Off},
                          Case{false, 0, true, CompleteSnooze::Kind::Timed},
                          Case{true, 3, false, CompleteSnooze::Kind::UntilRestart},
                          Case{false, 4, true, CompleteSnooze::Kind::Off}}) {
        // The cast makes the trace print a number; a std::uint8_t would be streamed as a
        // character.
        SCOPED_TRACE(int(c.choice));
        change_settings(*core, [&](model::Settings& s) { s.show_complete = true; });
        core->completion.snooze = {};
        // Starts at 2 so that both outcomes can be seen: a new snooze sets the count to 0, any
        // other answer leaves it alone.
        core->completion.snoozed_completions = 2;
        // Read after the reset of the settings above, so only the answer itself can move it.
        const std::uint64_t revision = core->list_revision();
        apply_window_answer(core->command_context().settings, *core->clock, core->completion,
                            c.dont_show_again, c.choice);
        EXPECT_EQ(core->settings->show_complete, c.show_complete_after);
        EXPECT_EQ(core->completion.snooze.kind, c.snooze);
        const bool changed = c.dont_show_again || c.snooze != CompleteSnooze::Kind::Off;
        EXPECT_EQ(core->list_revision() != revision, changed);
        EXPECT_EQ(core->completion.snoozed_completions, c.snooze != CompleteSnooze::Kind::Off ? 0u : 2u);
    }
    EXPECT_EQ(core->completion.snooze.until, 0);
    // The loop's last row started no snooze, so until was 0 there; choice 0 now sets it to 1800
    // seconds ahead.
    apply_window_answer(core->command_context().settings, *core->clock, core->completion, false, 0);
    EXPECT_EQ(core->completion.snooze.until, unix_now() + 1800);
}

// Download 2 finishes first and is due at 300 ms, download 1 at 400 ms. At 100 ms the next frame
// is therefore 200 ms away, set by the age of the close and not by the id.
TEST_F(Completions, TheFrameFollowsTheOldestPendingClose) {
    add(1, DownloadStatus::Complete);
    add(2, DownloadStatus::Complete);
    progress(1);
    progress(2);
    complete({2});
    clock.advance(100ms);
    complete({1});
    core->tick.frame_after.reset();
    snooze_and_close_frames(core->command_context().settings, *core->clock, core->completion, core->tick);
    EXPECT_EQ(core->tick.frame_after, std::chrono::steady_clock::duration(200ms));
}

// A run that is over as soon as it is asked, so the first tick already handles its end. Whether it
// succeeded is told by the snapshot, not by this class.
class EndingRun final : public OtherRun {
  public:
    void stop() override {}
    bool ended() const override { return true; }
};

TEST_F(Completions, TheTickClosesTheProgressWindowThenOpensTheCompleteWindow) {
    add(1, DownloadStatus::Downloading);
    progress(1);
    RunningTask task;
    task.other = std::make_shared<EndingRun>();
    // Tasks are held by download id, so this one belongs to the record and progress window 1 made
    // above.
    core->jobs.tasks.emplace(1, task);
    testing::fake_views(core->ports).on.other_run_snapshot = [](std::uint64_t) {
        engine::Snapshot snap;
        snap.state = engine::RunState::Complete;
        snap.bytes_done = 1000;
        snap.size = 1000;
        return std::optional<engine::Snapshot>(snap);
    };
    background_tick(core->tick_context());
    ASSERT_EQ(core->find_item(1)->status, DownloadStatus::Complete);
    EXPECT_TRUE(core->completion.windows.empty());
    ASSERT_TRUE(core->tick.frame_after.has_value());
    // An earlier frame does no harm, but a later one would leave the progress window open beyond
    // its 300 ms.
    EXPECT_LE(*core->tick.frame_after, std::chrono::steady_clock::duration(300ms));
    clock.advance(300ms);
    background_tick(core->tick_context());
    EXPECT_EQ(window_ids(), (std::vector<std::uint64_t>{1}));
    EXPECT_TRUE(core->commands.starting.progress_windows.empty());
}

// A run that says something at its end: a video's subtitles that came apart, say.
class NotingRun final : public OtherRun {
  public:
    void stop() override {}
    bool ended() const override { return true; }
    // Puts the address it is given into the note, so the text also proves which address the tick
    // passed in.
    std::vector<std::string> end_notes(std::string_view page_url) const override {
        return {"subtitles of " + std::string(page_url) + " came apart"};
    }
};

TEST_F(Completions, WhatARunSaysAtItsEndGoesToTheLogAndTheCompleteWindow) {
    const model::Item& item = add(1, DownloadStatus::Downloading);
    // Replaces the url that add() made up; the note must carry this one, as the record's url is
    // what reaches end_notes.
    core->edit(item.id, [&](model::Item& held) { held.url = "https://video.example/watch"; });
    RunningTask task;
    task.other = std::make_shared<NotingRun>();
    core->jobs.tasks.emplace(1, task);
    testing::fake_views(core->ports).on.other_run_snapshot = [](std::uint64_t) {
        engine::Snapshot snap;
        snap.state = engine::RunState::Complete;
        snap.bytes_done = 10;
        snap.size = 10;
        return std::optional<engine::Snapshot>(snap);
    };
    background_tick(core->tick_context());
    const model::Item& done = *core->find_item(1);
    ASSERT_EQ(done.status, DownloadStatus::Complete);
    ASSERT_FALSE(done.log.empty());
    EXPECT_EQ(done.log.back().second, "subtitles of https://video.example/watch came apart");
    // The same text has to arrive twice, in the record's log and in the window's notes, as the
    // window does not read the log.
    EXPECT_EQ(complete_window_state(core->jobs, core->tick, done).notes,
              (std::vector<std::string>{"subtitles of https://video.example/watch came apart"}));
}

}  // namespace
}  // namespace kzo::app
