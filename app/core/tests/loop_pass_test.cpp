// The scheduler's power step inside one loop pass: it sees what the pass's tick settled (a run that ended
// by a stop or completed), so the queue's keep-awake and when-done actions follow in that same pass.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/core/commands/dispatcher.hpp"
#include "app/core/loop_pass.hpp"
#include "app/core/tests/core_fixture.hpp"
#include "testing/nginx_server.hpp"

namespace kzo::app {
namespace {

using model::DownloadStatus;
using namespace std::chrono_literals;

// A torrent's run as the torrent component would hand it over; the test says when it completes.
class ScriptedRun final : public OtherRun {
  public:
    void stop() override { state = engine::RunState::Stopped; }
    bool ended() const override { return state != engine::RunState::Downloading; }
    std::optional<engine::Snapshot> run_snapshot() const override {
        engine::Snapshot snapshot;
        snapshot.state = state;
        return snapshot;
    }
    engine::RunState state = engine::RunState::Downloading;
};

class LoopPass : public ::testing::Test {
  protected:
    void SetUp() override {
        // A start reaches the torrent component, whose fake runs the download as the component would.
        fakes->torrents().on.start_torrent = [this](std::uint64_t id, bool) {
            started.push_back(id);
            RunningTask task;
            task.other = run;
            core->jobs.tasks.emplace(id, std::move(task));
            core->set_status(id, DownloadStatus::Downloading, "the torrent runs");
        };
        BuildOptions o = f.options();
        o.clock = &clock;
        o.services = fakes;
        core = f.build(testing::empty_store(), std::move(o));
        core->intake.update_schedule.env = UpdateEnv{.test_run = true};
        model::Queue night;
        night.name = "Night";
        night.items = {1};
        model::Item item;
        item.id = 1;
        item.url = "magnet:?xt=urn:btih:" + std::string(40, 'a');
        item.dest = f.dir.path() / "a";
        item.status = DownloadStatus::Queued;
        item.torrent = model::TorrentSpec{};
        core->load({item}, {night}, 2);
    }
    void TearDown() override { drop_app_core(std::move(core)); }

    void pass() { run_loop_pass(core->intake_context()); }
    // The queue started by hand and the pass after it: its download runs and keeps the computer awake.
    void start_the_queue() {
        run_command(core->command_context(), Command::queue(CommandKind::StartQueue, 0));
        pass();
        ASSERT_EQ(started, std::vector<std::uint64_t>{1});
        ASSERT_EQ(core->power.keep.reason,
                  std::optional<std::string>("Kivo Download Manager is downloading"));
    }

    platform::FakeClock clock;
    std::shared_ptr<testing::FakePorts> fakes = std::make_shared<testing::FakePorts>();
    std::shared_ptr<ScriptedRun> run = std::make_shared<ScriptedRun>();
    std::vector<std::uint64_t> started;
    testing::CoreFixture f;
    std::unique_ptr<AppCore> core;
};

TEST_F(LoopPass, AStopByCommandOfTheLastRunningDownloadLetsTheComputerSleepInThatPass) {
    start_the_queue();
    run_command(core->command_context(), Command::plain(CommandKind::Stop), 1);
    pass();
    EXPECT_EQ(core->find_item(1)->status, DownloadStatus::Stopped);
    EXPECT_FALSE(core->jobs.has_task(1));
    EXPECT_FALSE(core->power.keep.reason);
    EXPECT_TRUE(core->queue_running[0]);  // the user's stop holds the download; the queue waits on
    EXPECT_EQ(started.size(), 1u);
}

TEST_F(LoopPass, TheQueuesLastDownloadCompletingRunsItsWhenDoneActionsInThatPass) {
    core->edit_queues([](std::vector<model::Queue>& queues) { queues[0].schedule.exit_when_done = true; });
    start_the_queue();
    run->state = engine::RunState::Complete;
    pass();
    EXPECT_EQ(core->find_item(1)->status, DownloadStatus::Complete);
    EXPECT_FALSE(core->queue_running[0]);
    EXPECT_TRUE(core->commands.exit_requested);
    EXPECT_FALSE(core->power.keep.reason);
}

// A queue of small files on loopback, two at once, with passes run as the window runs them: only when the
// core woke the face (the clock stands still, so no half-second frame comes). Each run's end wakes it, and
// that pass starts the next download in the freed slot.
TEST(QueueOnLoopback, EachEndedRunWakesThePassThatStartsTheNext) {
    KZO_SKIP_WITHOUT_NGINX();
    auto nginx = kzo::testing::NginxServer::start();
    ASSERT_TRUE(nginx) << nginx.error();
    testing::CoreFixture f;
    platform::FakeClock clock;
    BuildOptions o = f.options();
    o.clock = &clock;
    std::unique_ptr<AppCore> core = f.build(testing::empty_store(), std::move(o));
    core->intake.update_schedule.env = UpdateEnv{.test_run = true};
    const std::filesystem::path downloads = f.dir.path() / "Downloads";
    std::filesystem::create_directories(downloads);
    model::Queue queue;
    queue.name = "Small files";
    queue.files_at_once = 2;
    std::vector<model::Item> items;
    for (std::uint64_t id = 1; id <= 6; ++id) {
        const std::string name = "small-" + std::to_string(id) + ".bin";
        ASSERT_TRUE(platform::write_text_file(nginx->root() / name, std::string(2000 + id, 'q')));
        model::Item item;
        item.id = id;
        item.url = nginx->url("/" + name);
        item.file_name = name;
        item.dest = downloads / name;
        item.status = DownloadStatus::Queued;
        items.push_back(item);
        queue.items.push_back(id);
    }
    core->load(items, {queue}, 7);
    const auto all_complete = [&] {
        return std::ranges::all_of(
            core->items(), [](const model::Item& item) { return item.status == DownloadStatus::Complete; });
    };
    run_command(core->command_context(), Command::queue(CommandKind::StartQueue, 0));
    int woken_at = f.face->repaints.load();
    for (int pass = 0; pass < 100 && !all_complete(); ++pass) {
        run_loop_pass(core->intake_context());
        if (all_complete()) break;
        if (!testing::eventually([&] { return f.face->repaints.load() != woken_at; }, 20s)) break;
        woken_at = f.face->repaints.load();
    }
    for (const model::Item& item : core->items())
        EXPECT_EQ(item.status, DownloadStatus::Complete) << item.file_name;
    testing::end_all_runs(core->jobs);
    drop_app_core(std::move(core));
}

// The torrent work's wish for its next pass is the frame the pass asks for when nothing wants one sooner, so
// a window nobody touches still runs it.
TEST_F(LoopPass, TheTorrentWorksNextPassIsTheFrameThePassAsksFor) {
    fakes->torrents().on.torrent_tick_due_in = [] { return std::optional(std::chrono::milliseconds(300)); };
    pass();
    ASSERT_TRUE(core->tick.frame_after);
    EXPECT_EQ(*core->tick.frame_after, std::chrono::steady_clock::duration(std::chrono::milliseconds(300)));
}

}  // namespace
}  // namespace kzo::app
