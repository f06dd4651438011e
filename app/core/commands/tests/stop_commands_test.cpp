/*
 * Drives stop, stop-all, queue and limiter commands against a test core, then checks what they
 * leave in its shared state: runs under `jobs`, waiting lists and marks under `commands`, settings
 * and item statuses. The first test stops a real engine download fetched from a local nginx; the
 * others register runs that count their stops and keep the last limit handed to them, so nothing
 * is transferred. Each test sets up items, runs and lists before issuing a command, because the
 * commands decide from that state. The later tests work out which limits apply to a download and
 * when a change of limits must restart its run.
 */
#include "app/core/commands/stop_commands.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include <fstream>

#include "app/core/commands/dispatcher.hpp"
#include "app/core/commands/tests/command_fixture.hpp"
#include "app/core/tests/core_fixture.hpp"
#include "engine/naming/suffixes.hpp"
#include "engine/part/resume_state.hpp"
#include "engine/task/download.hpp"
#include "testing/nginx_server.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::app {
namespace {

using namespace command_names;

// Two downloads are in play: 7 is the real transfer and 8 only a registered run that is selected.
// The stop has to reach 7 alone, leave its partial data resumable and never produce the finished
// file.
TEST(StopCommands, StopEndsARealDownloadKeepsItsSideFileAndMarksItStoppedByTheUser) {
    KZO_SKIP_WITHOUT_NGINX();
    auto nginx = testing::slow_nginx_serving("big.bin", 8, 's');
    ASSERT_TRUE(nginx) << nginx.error();
    kzo::testing::TempDir dir("stop");
    fs::path dest = dir.path() / "big.bin";

    CommandCore c;
    c.core->runtime =
        std::make_shared<platform::Runtime>(platform::RuntimeOptions{"stop-rt", 2, "stop-blk", 2, {}});
    c.add(8, DownloadStatus::Downloading);  // selected, but not the row menu's download
    // This reference is read again after the edit below, for the address to fetch and for the
    // comparison with the saved state, so the edit has to be visible through it.
    const model::Item& item = c.add(7, DownloadStatus::Downloading, "big.bin");
    c.core->edit(item.id, [&](model::Item& held) {
        held.url = nginx->url("/big.bin");
        held.dest = dest;
    });
    c.run(8);
    c.core->selection.selected = {8};

    engine::DownloadOptions options;
    options.connections = 1;
    options.retry_delay = std::chrono::milliseconds(10);
    // The engine saves its progress at this interval; a short one suits a transfer that is stopped
    // soon after its first bytes.
    options.checkpoint_every = std::chrono::milliseconds(100);
    auto url = net::Url::parse(item.url);
    ASSERT_TRUE(url);
    RunningTask task;
    task.download = engine::spawn_download(
        *c.core->runtime, engine::Target{{}, engine::DestKind::File, dest, *url}, std::move(options));
    c.core->jobs.tasks.emplace(7, std::move(task));
    // The handle refers into the task map, so the entry for 7 must stay there until the last use
    // of it below. Stop does not erase it.
    const engine::DownloadHandle& handle = *c.core->jobs.tasks.at(7).download;
    // Waits for real progress, so that the limiter and the stop both act on a transfer under way
    // and there are bytes for the part file to keep.
    ASSERT_TRUE(eventually([&] { return engine::download_snapshot(handle).bytes_done > 0; }));

    // The limiter reaches the running engine download while it runs.
    change_settings(*c.core, [&](model::Settings& s) { s.speed_limit_kb = 32; });
    // Changing the rate in the settings does not switch the limiter on; the command does that and
    // passes the rate on, here 32 * 1024 = 32768 bytes per second.
    run_command(c.core->command_context(), Command::plain(CommandKind::LimiterOn));
    EXPECT_EQ(engine::download_speed_limit(handle), std::optional<std::uint64_t>(32 * 1024));

    // The id given with the command wins over the selection, which holds 8. That is why only 7 may
    // appear among the stopped ids.
    run_command(c.core->command_context(), Command::plain(CommandKind::Stop), 7);
    // The stop is only a request to a download running on other threads, so its end is polled for.
    // The file checks below are meaningful only once the engine reports it has stopped.
    ASSERT_TRUE(
        eventually([&] { return engine::download_snapshot(handle).state == engine::RunState::Stopped; }));
    EXPECT_TRUE(c.core->commands.starting.stopped_ids.contains(7));
    EXPECT_FALSE(c.core->commands.starting.stopped_ids.contains(8));
    EXPECT_EQ(c.core->jobs.tasks.size(), 2u);  // the run stays until the tick notices its end
    EXPECT_TRUE(fs::exists(engine::part_file_path(dest)));
    auto state = engine::read_resume_state(engine::resume_file_path(dest));
    ASSERT_TRUE(state);
    EXPECT_EQ(state->url, item.url);
    EXPECT_FALSE(fs::exists(dest));
}

// Downloads 1 and 2 can be reached twice, as members of the running queue and as running
// downloads, so a count of 2 would show a repeated stop. Download 3 runs outside the queue, and 4
// is a member with no run at all.
TEST(StopCommands, StopAllStopsTheRunningQueueFirstAndNoMemberTwice) {
    CommandCore c;
    for (std::uint64_t id : {1, 2, 3}) c.add(id, DownloadStatus::Downloading);
    c.add(4, DownloadStatus::Queued);
    c.core->edit_queues([&](std::vector<model::Queue>& queues) { queues[0].items = {1, 2, 4}; });
    // Holds one flag per queue, matched by position: queue 0 runs, queue 1 does not.
    c.core->queue_running = {true, false};
    auto one = c.run(1);
    auto two = c.run(2);
    auto three = c.run(3);
    c.core->commands.starting.limit_waiting = {4};
    c.core->commands.starting.pending_starts = {{3, false}};

    run_command(c.core->command_context(), Command::plain(CommandKind::StopAll));

    EXPECT_FALSE(queue_is_running(c.core->command_context().store, 0));
    EXPECT_EQ(one->stops, 1);
    EXPECT_EQ(two->stops, 1);
    EXPECT_EQ(three->stops, 1);
    // Queue members are not marked as stopped by the user; the others are.
    EXPECT_EQ(c.core->commands.starting.stopped_ids, (std::set<std::uint64_t>{3}));
    // With no run to end, 4 goes straight from Queued to Stopped, and it must also leave the limit
    // list or it could still be started later.
    EXPECT_EQ(c.core->find_item(4)->status, DownloadStatus::Stopped);
    EXPECT_TRUE(c.core->commands.starting.limit_waiting.empty());
    EXPECT_TRUE(c.core->commands.starting.pending_starts.empty());
    EXPECT_GT(c.core->list_revision(), 0u);
}

TEST(StopCommands, StartAndStopQueueByIndex) {
    CommandCore c;
    // a second queue of the main queue's name
    c.core->edit_queues(
        [](std::vector<model::Queue>& queues) { queues.push_back(testing::queue("Main queue")); });
    c.add(1, DownloadStatus::Downloading);
    c.add(2, DownloadStatus::Stopped);
    // Download 2 is put in both queue 2 and queue 0, so sharing a member must not make the other
    // queue count as running.
    c.core->edit_queues([&](std::vector<model::Queue>& queues) { queues[2].items = {1, 2}; });
    c.core->edit_queues([&](std::vector<model::Queue>& queues) { queues[0].items = {2}; });
    auto one = c.run(1);
    // Both members begin as stopped by the user. Starting their queue has to clear these marks.
    c.core->commands.starting.stopped_ids = {1, 2};
    change_settings(*c.core, [&](model::Settings& s) {
        s.sounds[model::kSoundQueueStarted] = {true, "/sounds/start.wav"};
    });
    std::vector<std::string> played;
    testing::fake_desktop(c.core->ports).on.play_sound = [&](const fs::path& file) {
        played.push_back(file.string());
    };

    // The queue's downloads start in the loop pass's power step: an idle window is asked for that pass.
    int repaints = c.face->repaints;
    run_command(c.core->command_context(), Command::queue(CommandKind::StartQueue, 2));
    EXPECT_TRUE(queue_is_running(c.core->command_context().store, 2));
    EXPECT_FALSE(queue_is_running(c.core->command_context().store,
                                  0));  // the queue is the one of its index, not of its name
    EXPECT_TRUE(c.core->commands.starting.stopped_ids.empty());
    EXPECT_EQ(played, std::vector<std::string>{"/sounds/start.wav"});
    EXPECT_GT(c.face->repaints, repaints);
    repaints = c.face->repaints;

    // A mark set while the queue is already running shows that a repeated start still clears marks
    // and asks for a pass, although it does not count as a new start.
    c.core->commands.starting.stopped_ids = {2};
    run_command(c.core->command_context(), Command::queue(CommandKind::StartQueue, 2));
    EXPECT_EQ(played.size(), 1u);  // already running: no sound
    EXPECT_GT(c.face->repaints, repaints);
    EXPECT_TRUE(c.core->commands.starting.stopped_ids.empty());

    // Stopping the queue ends the run of 1 but adds no user mark, unlike a stop of a single
    // download.
    run_command(c.core->command_context(), Command::queue(CommandKind::StopQueue, 2));
    EXPECT_FALSE(queue_is_running(c.core->command_context().store, 2));
    EXPECT_EQ(one->stops, 1);
    EXPECT_TRUE(c.core->commands.starting.stopped_ids.empty());

    // An index beyond the queues names nothing.
    run_command(c.core->command_context(), Command::queue(CommandKind::StartQueue, 9));
    // Still one flag for each of the three queues: the flags must not grow to make room for index
    // 9.
    EXPECT_EQ(c.core->queue_running.size(), 3u);
}

TEST(StopCommands, StopTakesTheDownloadOffEveryWaitingList) {
    CommandCore c;
    c.add(5, DownloadStatus::Queued);
    c.add(6, DownloadStatus::Queued);
    c.core->commands.starting.pending_starts = {{5, false}, {6, true}};
    // The id 5 is listed twice on purpose: removing just the first match would leave {6, 5}
    // instead of {6}.
    c.core->commands.adapter_waits = {5, 6, 5};
    c.core->commands.limit_restarts = {6, 5};
    c.core->commands.starting.limit_waiting = {6, 5};
    stop_download(c.core->command_context().store, 5);
    // The entry for 6 must survive with its own flag, so the removal goes by id and does not clear
    // the map.
    EXPECT_EQ(c.core->commands.starting.pending_starts, (std::map<std::uint64_t, bool>{{6, true}}));
    EXPECT_EQ(c.core->commands.adapter_waits, std::vector<std::uint64_t>{6});
    EXPECT_EQ(c.core->commands.limit_restarts, std::vector<std::uint64_t>{6});
    EXPECT_EQ(c.core->commands.starting.limit_waiting, std::vector<std::uint64_t>{6});
    EXPECT_EQ(c.core->find_item(5)->status, DownloadStatus::Stopped);
    EXPECT_EQ(c.core->find_item(6)->status, DownloadStatus::Queued);
    EXPECT_GT(c.core->list_revision(), 0u);

    // A soft stop watches the run until it has ended.
    c.add(9, DownloadStatus::Downloading);
    auto nine = c.run(9);
    // The third argument makes the stop soft. The run is still asked to stop exactly once; the
    // difference checked here is the id kept in `stopping_ids`.
    stop_download(c.core->command_context().store, 9, true);
    EXPECT_EQ(nine->stops, 1);
    EXPECT_TRUE(c.core->commands.starting.stopping_ids.contains(9));
}

// The values read as per-download switch and rate, then overall switch and rate, with rates in
// bytes per second. An override beats the download's own limit, which beats the general setting.
TEST(StopCommands, EffectiveLimits) {
    CommandCore c;
    c.core->edit(c.add(1).id, [&](model::Item& held) { held.own_limit = 5000; });
    c.add(2);
    change_settings(*c.core, [&](model::Settings& s) {
        s.speed_limit_on = true;
        s.speed_limit_kb = 0;
        s.global_limit_on = false;
    });
    // A setting of 0 KiB with the limiter on yields 1024, so the rate has a floor of 1 KiB and
    // never becomes zero.
    EXPECT_EQ(effective_limits(c.core->command_context().store, *c.core->settings, 2),
              (SpeedLimits{true, 1024, false, 0}));
    EXPECT_EQ(effective_limits(c.core->command_context().store, *c.core->settings, 1),
              (SpeedLimits{true, 5000, false, 0}));
    c.core->commands.starting.limit_overrides[1] = 7000;
    change_settings(*c.core, [&](model::Settings& s) {
        s.speed_limit_on = false;
        s.global_limit_on = true;
        s.global_limit_kb = 3;
    });
    // The override of 7000 replaces the own limit of 5000 and applies although the general limiter
    // is now off. The overall limit is separate: 3 * 1024 = 3072.
    EXPECT_EQ(effective_limits(c.core->command_context().store, *c.core->settings, 1),
              (SpeedLimits{true, 7000, true, 3072}));
    // Without a limit of its own, download 2 follows the switch and reads as off; the rate still
    // carries the floor value, so the flag has to be checked before the rate is used.
    EXPECT_EQ(effective_limits(c.core->command_context().store, *c.core->settings, 2),
              (SpeedLimits{false, 1024, true, 3072}));
}

TEST(StopCommands, SpeedLimitRestartOfHelperRuns) {
    struct Case {
        const char* name;
        std::optional<SpeedLimits> recorded;
        bool restartable;
        bool stoppable;
        bool restarted;
    };
    // The download runs with its own limit of 5000; the overall limit is on at 2 KiB/s.
    const SpeedLimits now{true, 5000, true, 2048};
    // A restart needs all three: recorded limits that differ from the current ones, a restartable
    // run and a stoppable run. For example, a recorded 4000 against the current 5000 restarts,
    // while equal limits leave the run alone.
    const Case cases[] = {
        {"nothing recorded counts as changed", std::nullopt, true, true, true},
        {"unchanged limits", now, true, true, false},
        {"only the overall limit changed", SpeedLimits{true, 5000, false, 0}, true, true, true},
        {"the per-download rate changed", SpeedLimits{true, 4000, true, 2048}, true, true, true},
        {"a run not at its restart point", std::nullopt, false, true, false},
        {"a video run in another state", std::nullopt, true, false, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        CommandCore c;
        c.core->edit(c.add(3, DownloadStatus::Downloading).id,
                     [&](model::Item& held) { held.own_limit = 5000; });
        change_settings(*c.core, [&](model::Settings& s) {
            s.global_limit_on = true;
            s.global_limit_kb = 2;
        });
        auto run = c.run(3);
        run->restartable = test.restartable;
        run->stoppable = test.stoppable;
        // Indexing the map creates an entry, so it is done only for cases that have a record;
        // otherwise a missing record could not be told from a default one.
        if (test.recorded) c.core->commands.starting.run_limits[3].limits = *test.recorded;
        // Checks the premise of the table first: if the limits in force were not `now`, the
        // unchanged case would compare against the wrong values.
        ASSERT_EQ(effective_limits(c.core->command_context().store, *c.core->settings, 3), now);

        restart_runs_for_new_limits(c.core->command_context().store, *c.core->settings);
        // Again before the stop took effect.
        restart_runs_for_new_limits(c.core->command_context().store, *c.core->settings);
        // Two calls must still give one stop, one entry in the restart list and one log line, so a
        // download already waiting for its restart is passed over.
        EXPECT_EQ(run->stops, test.restarted ? 1 : 0);
        EXPECT_EQ(c.core->commands.limit_restarts,
                  test.restarted ? std::vector<std::uint64_t>{3} : std::vector<std::uint64_t>{});
        const auto& log = c.core->find_item(3)->log;
        EXPECT_EQ(log.size(), test.restarted ? 1u : 0u);
        if (test.restarted && !log.empty()) {
            EXPECT_EQ(log.back().second, "Stopped: the speed limit changed; starting again with it");
        }
    }
}

TEST(StopCommands, LimiterCommandsGiveEveryRunItsLimitAndRestartThoseThatNeedIt) {
    CommandCore c;
    c.add(1, DownloadStatus::Downloading);
    c.core->edit(c.add(2, DownloadStatus::Downloading).id, [&](model::Item& held) { held.own_limit = 9000; });
    auto one = c.run(1);
    auto two = c.run(2);
    // Both runs receive the new limit, but this one cannot be restarted, so only 1 may end up in
    // the restart list.
    two->restartable = false;
    change_settings(*c.core, [&](model::Settings& s) { s.speed_limit_kb = 40; });
    run_command(c.core->command_context(), Command::plain(CommandKind::LimiterOn));
    EXPECT_TRUE(c.core->settings->speed_limit_on);
    EXPECT_GT(c.core->list_revision(), 0u);
    // The general rate reaches the run in bytes, 40 * 1024 = 40960, while the own limit of 9000 on
    // the other download is already in bytes and is passed unchanged.
    EXPECT_EQ(one->limit, (std::pair<bool, std::uint64_t>{true, 40 * 1024}));
    EXPECT_EQ(two->limit, (std::pair<bool, std::uint64_t>{true, 9000}));
    EXPECT_EQ(c.core->commands.limit_restarts, std::vector<std::uint64_t>{1});

    run_command(c.core->command_context(), Command::plain(CommandKind::LimiterOff));
    EXPECT_FALSE(c.core->settings->speed_limit_on);
    EXPECT_FALSE(one->limit->first);
    EXPECT_EQ(two->limit, (std::pair<bool, std::uint64_t>{true, 9000}));  // its own limit stays
}

}  // namespace
}  // namespace kzo::app
