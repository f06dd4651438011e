/*
 * Drives the power step pass by pass on a fake clock and checks what it starts, stops, keeps
 * awake, sets as a wake or turns off. The fixture builds a real core with one queue, "Night", puts
 * a recorder in place of the system actions and lets a start do no more than mark the item as
 * downloading. A test typically sets up the queue, moves the clock and calls `step`, which repeats
 * the pass while a wake time is being resolved. Effects that come from other threads, such as a
 * turn-off, a hang-up or the keep-awake hold, are polled for.
 */
#include "app/core/scheduler/power_step.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include "app/core/commands/stop_commands.hpp"
#include "app/core/tests/core_fixture.hpp"
#include "platform/runtime/log.hpp"
#include "testing/eventually.hpp"
#include "testing/session_bus.hpp"

namespace kzo::app {
namespace {

using namespace std::chrono_literals;

// Records the power calls instead of making them. The turn-off list is guarded by the mutex and
// the hang-up count is atomic, because those calls may come on threads of their own. The wakes
// have no guard, since the step sets them on the test's thread.
class RecordingPower final : public PowerActions {
  public:
    // On the turn-off's own thread.
    std::optional<std::string> turn_off(model::TurnOff kind, bool force) override {
        std::lock_guard lock(mutex);
        turned_off.push_back({kind, force});
        return refusal;
    }
    std::vector<std::pair<model::TurnOff, bool>> turn_offs() {
        std::lock_guard lock(mutex);
        return turned_off;
    }
    void hang_up() override { ++hang_ups; }
    std::optional<platform::WakeRefusal> set_wake(std::int64_t at,
                                                  const std::optional<std::string>& queue) override {
        wakes.push_back({at, queue});
        return wake_error;
    }
    std::mutex mutex;
    std::vector<std::pair<model::TurnOff, bool>> turned_off;
    // To be set before the turn-off is asked for, since the turn-off's thread reads it.
    std::optional<std::string> refusal;
    std::atomic<int> hang_ups{0};
    std::vector<std::pair<std::int64_t, std::optional<std::string>>> wakes;
    std::optional<platform::WakeRefusal> wake_error;
    // A fixed answer, so the wake tests do not depend on the machine's alarm clock or on the
    // user's rights.
    WakeSupport support() override { return WakeSupport::Allowed; }
};

// A real application object on a fake clock in UTC, whose downloads start only on paper.
class PowerStep : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        if (tz) saved_tz_ = tz;
        setenv("TZ", "UTC", 1);
        tzset();
        // The downloads are torrents: a start reaches the torrent component, which only records it.
        services_->torrents().on.start_torrent = [this](std::uint64_t id, bool) {
            // Marking the item as downloading lets the next pass count it as running, so the
            // files-at-once limit holds with no transfer behind it.
            started.push_back(id);
            core->edit(id, [](model::Item& held) { held.status = model::DownloadStatus::Downloading; });
        };
        services_->desktop().on.play_sound = [this](const std::filesystem::path&) { ++sounds; };
        BuildOptions o = f_.options();
        // The core takes its time from the fake clock, so pauses of seconds or hours pass at once
        // through `advance`.
        o.clock = &clock;
        o.services = services_;
        core = f_.build(testing::empty_store(), std::move(o));
        core->power.actions = power;
        // The local clock reads the fake clock, started once the zone above is in place.
        local_clock_.emplace(clock);
        core->power.local_clock = &*local_clock_;
        // Without this wait a first step could run while the local time is still unknown and have
        // nothing to compare the schedules with.
        ASSERT_TRUE(testing::eventually([&] { return local_clock_->local_now_known().has_value(); }));
        // Leaves one queue with default settings, so index 0 is the queue the tests work on.
        core->edit_queues([&](std::vector<model::Queue>& queues) { queues.resize(1); });
        core->edit_queues([&](std::vector<model::Queue>& queues) { queues[0] = model::Queue{}; });
        core->edit_queues([&](std::vector<model::Queue>& queues) { queues[0].name = "Night"; });
    }
    void TearDown() override {
        // The core is dropped here and not left to the destructor: it holds a pointer to the local
        // clock, which is declared after it and so would be destroyed first.
        drop_app_core(std::move(core));
        if (saved_tz_)
            setenv("TZ", saved_tz_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    // Puts the item in the list and its id at the end of the queue. The torrent spec is what sends
    // its start to the recording component set in `SetUp`.
    const model::Item& add(std::uint64_t id, model::DownloadStatus status) {
        model::Item item;
        item.id = id;
        item.url = "http://files.example/" + std::to_string(id);
        item.status = status;
        item.torrent = model::TorrentSpec{};
        core->add_item(item);
        core->edit_queues([&](std::vector<model::Queue>& queues) { queues[0].items.push_back(id); });
        return *core->find_item(id);
    }
    // Exactly one pass, for a test that must see the state while a wake time is still being
    // resolved.
    void one_pass() { queue_power_step(core->starter(), core->tell(), core->tick, core->power); }
    // A loop pass, and the passes the loop's next frames bring while the local clock resolves a wake time.
    void step() {
        // The first pass runs in any case. Further ones come only while the wake is being
        // resolved, and the fake clock stands still during them.
        one_pass();
        EXPECT_TRUE(testing::eventually([&] {
            if (core->power.wake.resolving) one_pass();
            return !core->power.wake.resolving;
        }));
    }
    // The queue started by hand, then the power step of the loop pass it came in.
    void start_queue() {
        // Because a step follows the start, items may already be started, or a queue with nothing
        // to do already be done, when this returns.
        const CommandContext ctx = core->command_context();
        start_queue_downloads(ctx.store, ctx.settings.now(), ctx.ports, ctx.tell, 0);
        step();
    }
    // No flags at all counts as not running.
    bool running() const { return !core->queue_running.empty() && core->queue_running[0]; }

    platform::FakeClock clock;  // 2024-01-01 00:00:00 UTC, a Monday
    std::shared_ptr<RecordingPower> power = std::make_shared<RecordingPower>();
    std::vector<std::uint64_t> started;
    int sounds = 0;
    std::unique_ptr<AppCore> core;

    std::shared_ptr<testing::FakePorts> services_ = std::make_shared<testing::FakePorts>();
    testing::CoreFixture f_;

  private:
    std::optional<std::string> saved_tz_;
    std::optional<platform::LocalClock> local_clock_;
};

TEST_F(PowerStep, AQueueStartsAfterTheComputerSleptOverItsTime) {
    core->edit_queues([&](std::vector<model::Queue>& queues) {
        queues[0].schedule.start_at = model::TimeOfDay{2, 0, 0};
    });
    core->edit_queues([&](std::vector<model::Queue>& queues) { queues[0].files_at_once = 2; });
    add(1, model::DownloadStatus::Queued);
    add(2, model::DownloadStatus::Stopped);
    add(3, model::DownloadStatus::Queued);
    // The step at 01:30 leaves the reading that the next one compares with. 02:00 lies between
    // 01:30 and 03:00, so the queue starts late rather than not at all.
    clock.advance(1h + 30min);
    step();
    EXPECT_FALSE(running());
    clock.advance(90min);  // asleep from 01:30 to 03:00
    step();
    EXPECT_TRUE(running());
    // The stopped item 2 is started like a queued one, and item 3 waits because two files at once
    // are allowed.
    EXPECT_EQ(started, (std::vector<std::uint64_t>{1, 2}));
    step();  // two run: nothing more starts
    EXPECT_EQ(started.size(), 2u);
}

TEST_F(PowerStep, AFailedItemIsRetriedAfter30SecondsUntilItsRetries) {
    core->edit_queues([&](std::vector<model::Queue>& queues) { queues[0].schedule.retries = 2; });
    add(1, model::DownloadStatus::Error);
    // One failure, at the present moment: with 2 retries set another try is due, but only once the
    // pause is over.
    core->tick.failure_counts[1] = FailureCount{clock.steady_now(), 1};
    start_queue();
    EXPECT_TRUE(started.empty());
    clock.advance(29s);
    step();
    EXPECT_TRUE(started.empty());
    // 29 + 1 seconds: the pause counts as over at exactly 30.
    clock.advance(1s);
    step();
    ASSERT_EQ(started, std::vector<std::uint64_t>{1});
    core->set_status(1, model::DownloadStatus::Error, "");
    core->tick.failure_counts[1] = FailureCount{clock.steady_now(), 2};
    // The pause is over this time too, so what holds the item back is its count of 2 against 2
    // retries.
    clock.advance(31s);
    step();
    EXPECT_EQ(started.size(), 1u);
    EXPECT_FALSE(running());  // its tries reached its retries: the queue is done
    EXPECT_EQ(sounds, 0);     // the queue-done sound is off in the default settings
}

TEST_F(PowerStep, ADoneQueueTurnsTheComputerOffAfter30Seconds) {
    core->edit_queues(
        [&](std::vector<model::Queue>& queues) { queues[0].schedule.turn_off = model::TurnOff::Sleep; });
    core->edit_queues([&](std::vector<model::Queue>& queues) { queues[0].schedule.hang_up = true; });
    add(1, model::DownloadStatus::Queued);
    start_queue();
    ASSERT_EQ(started.size(), 1u);
    // With its one item complete the queue has nothing left, so the next step ends the run, hangs
    // up and starts the countdown.
    core->set_status(1, model::DownloadStatus::Complete, "");
    step();
    EXPECT_FALSE(running());
    ASSERT_TRUE(core->power.countdown.deadline);
    EXPECT_EQ(countdown_seconds_left(core->power.countdown, clock.steady_now()), 30u);
    EXPECT_TRUE(testing::eventually([&] { return power->hang_ups.load() == 1; }));
    // Half a second is left, which rounds up to 1, and nothing may be turned off yet.
    clock.advance(29500ms);
    step();
    EXPECT_EQ(countdown_seconds_left(core->power.countdown, clock.steady_now()), 1u);
    EXPECT_TRUE(power->turn_offs().empty());
    // The deadline counts as passed at exactly 30 seconds. The record is polled because the call
    // runs on its own thread, while the deadline is cleared by the step itself.
    clock.advance(500ms);
    step();
    ASSERT_TRUE(testing::eventually([&] { return power->turn_offs().size() == 1u; }));
    EXPECT_EQ(power->turn_offs()[0].first, model::TurnOff::Sleep);
    EXPECT_FALSE(core->power.countdown.deadline);
}

TEST_F(PowerStep, TheOffscreenModeOnlyLogsTheTurnOffAndARefusalIsShown) {
    // These are the real actions, so the off-screen variable has to be set before the deadline is
    // reached; it keeps the turn-off to a log line.
    core->power.actions = std::make_shared<PowerActions>();
    setenv("KZO_OFFSCREEN", "1", 1);
    log::Capture logs;
    when_queue_done(core->store(), core->tell(), core->tick, core->power,
                    WhenDoneActions{false, false, false, model::TurnOff::Sleep});
    // Reaches the countdown's deadline, so this step asks for the turn-off.
    clock.advance(30s);
    step();
    // The turn-off's own thread answers; the step takes its answer.
    ASSERT_TRUE(testing::eventually([&] {
        // The answer is taken by a step, so waiting for `turning_off` to clear without stepping
        // would not end.
        step();
        return !core->power.turning_off;
    }));
    EXPECT_NE(logs.text().find("power: would suspend"), std::string::npos) << logs.text();
    unsetenv("KZO_OFFSCREEN");

    core->power.actions = power;
    power->refusal = "Access denied";
    when_queue_done(core->store(), core->tell(), core->tick, core->power,
                    WhenDoneActions{false, true, false, model::TurnOff::ShutDown});
    // The clock is not moved here: this call does not wait for the countdown.
    turn_off_now(core->jobs.workers, core->tick, core->power);
    ASSERT_TRUE(testing::eventually([&] {
        step();
        return core->tick.pending_notice.has_value();
    }));
    EXPECT_EQ(core->tick.pending_notice->text, "The computer could not be turned off: Access denied");
    EXPECT_FALSE(core->commands.exit_requested);  // exit never joins a turn-off
}

// A logind that never answers holds only the turn-off's thread: "Turn off now" returns at once, and the bus's
// refusal, once it comes, is the notice.
TEST_F(PowerStep, ATurnOffWhoseBusDoesNotAnswerHoldsNeitherTheWindowNorTheTick) {
    // Needs a private bus, so the test is skipped where a program for it is missing.
    if (auto missing = kzo::testing::SessionBus::missing_program()) GTEST_SKIP() << *missing;
    auto bus = kzo::testing::SessionBus::start();
    ASSERT_TRUE(bus) << bus.error();
    ::setenv("KZO_TEST_LOGIND_BUS", (*bus)->address().c_str(), 1);
    core->power.actions = std::make_shared<PowerActions>();
    (*bus)->pause();
    when_queue_done(core->store(), core->tell(), core->tick, core->power,
                    WhenDoneActions{false, false, false, model::TurnOff::ShutDown});
    // The bus is paused and gives no answer, so a turn-off made on this thread would show up in
    // the time measured from here.
    const auto t0 = std::chrono::steady_clock::now();
    turn_off_now(core->jobs.workers, core->tick, core->power);
    step();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s) << "the bus call waits up to 25 s";
    EXPECT_FALSE(core->tick.pending_notice);
    (*bus)->resume();
    // An expectation and not an assertion, so that after a timeout the variable is still unset
    // below and does not reach the next test.
    EXPECT_TRUE(testing::eventually([&] {
        step();
        return core->tick.pending_notice.has_value();
    }));
    ::unsetenv("KZO_TEST_LOGIND_BUS");
    ASSERT_TRUE(core->tick.pending_notice);
    // Only the beginning is compared, because the rest is the error text the call came back with.
    const std::string shown = core->tick.pending_notice->text.shown();
    EXPECT_TRUE(shown.starts_with("The computer could not be turned off: ")) << shown;
}

// A queue whose items are all finished or were deleted is done in the step it starts: its sound, its file
// and its when-done actions as after any run.
TEST_F(PowerStep, AQueueWithNothingToDoIsDoneAtOnceAndRunsItsActions) {
    log::Capture logs;
    core->edit_queues([&](std::vector<model::Queue>& queues) {
        queues[0].schedule.exit_when_done = true;
        queues[0].schedule.turn_off = model::TurnOff::ShutDown;
    });
    // One finished item and one deleted from the list: neither can be started, so the queue's
    // start and its end fall in the same step.
    add(1, model::DownloadStatus::Complete);
    add(2, model::DownloadStatus::Queued);
    core->remove_item(2);
    start_queue();
    EXPECT_FALSE(running());
    EXPECT_NE(logs.text().find("scheduler: the queue"), std::string::npos) << logs.text();
    EXPECT_TRUE(core->power.countdown.deadline) << "the turn-off's countdown";
    EXPECT_FALSE(core->commands.exit_requested) << "a turn-off wins over exit";

    // Without a turn-off, exit alone quits in the same step, also for a queue of no items.
    core->power.countdown = {};
    // The first run's countdown was dropped above. With no turn-off set any more, the exit is free
    // to act.
    core->edit_queues([](std::vector<model::Queue>& queues) {
        queues[0].schedule.turn_off.reset();
        queues[0].items.clear();
    });
    start_queue();
    EXPECT_FALSE(running());
    EXPECT_TRUE(core->commands.exit_requested);
}

TEST_F(PowerStep, StopTimeStopsEveryDayAndTheStartAndStopCanMeet) {
    core->edit_queues([&](std::vector<model::Queue>& queues) {
        queues[0].schedule.start_at = model::TimeOfDay{1, 0, 0};
    });
    core->edit_queues([&](std::vector<model::Queue>& queues) {
        queues[0].schedule.stop_at = model::TimeOfDay{1, 0, 0};
    });
    add(1, model::DownloadStatus::Queued);
    // The step at 00:00 gives the next one its earlier reading. Both times then lie between 00:00
    // and 02:00, so a single step meets the start and the stop together, and the queue must not be
    // left running.
    step();
    clock.advance(2h);
    step();
    EXPECT_FALSE(running());
}

TEST_F(PowerStep, KeepAwakeIsAskedOnceAndGivenBack) {
    // The flag makes the queue itself the reason to stay awake, so the text names it. A download
    // alone gives a different text.
    core->edit_queues([&](std::vector<model::Queue>& queues) { queues[0].schedule.wake = true; });
    add(1, model::DownloadStatus::Queued);
    log::Capture logs;
    start_queue();
    const std::string reason = "Kivo Download Manager is running the queue \"Night\"";
    ASSERT_TRUE(testing::eventually([&] {
        step();
        return core->power.keep.held;
    }));
    // Twenty more passes with the hold in place must not ask again, so one reason stays recorded.
    for (int i = 0; i < 20; ++i) step();
    {
        // The request is made on another thread, so its record is read under the lock.
        std::lock_guard lock(f_.inhibitor->mutex);
        EXPECT_EQ(f_.inhibitor->reasons, std::vector<std::string>{reason});
    }
    EXPECT_NE(logs.text().find("wake: keeping the computer awake: " + reason), std::string::npos);
    // Both have to end: a download that still runs keeps the computer awake even after its queue
    // has stopped.
    stop_queue_downloads(core->command_context().store, 0);
    core->set_status(1, model::DownloadStatus::Stopped, "");
    step();
    EXPECT_NE(logs.text().find("wake: no longer keeping the computer awake"), std::string::npos);
    // The step has already logged the release, but the hold itself is given back on the other
    // thread, some time later.
    EXPECT_TRUE(testing::eventually([&] {
        std::lock_guard lock(f_.inhibitor->mutex);
        return f_.inhibitor->held == 0;
    }));
}

// A run that does not report an end, so its task stays until the test removes it.
class EndlessRun final : public OtherRun {
  public:
    void stop() override {}
    bool ended() const override { return false; }
};

// A run among many idle downloads keeps the computer awake; once it is gone, nothing does.
TEST_F(PowerStep, ARunningDownloadKeepsAwakeWhateverTheListHolds) {
    // The queue is not started and has no wake flag, so the one active item among the 200 is the
    // only reason to stay awake.
    for (std::uint64_t id = 1; id <= 200; ++id) add(id, model::DownloadStatus::Stopped);
    log::Capture logs;
    RunningTask task;
    task.other = std::make_shared<EndlessRun>();
    // The run is entered by hand and the status set to match, since no start goes through the
    // queue here.
    core->jobs.tasks.emplace(150, task);
    core->set_status(150, model::DownloadStatus::Downloading, "started");
    ASSERT_TRUE(testing::eventually([&] {
        step();
        return core->power.keep.held;
    }));
    {
        std::lock_guard lock(f_.inhibitor->mutex);
        EXPECT_EQ(f_.inhibitor->reasons, std::vector<std::string>{"Kivo Download Manager is downloading"});
    }
    core->jobs.tasks.clear();
    core->set_status(150, model::DownloadStatus::Stopped, "the run stopped");
    step();
    EXPECT_NE(logs.text().find("wake: no longer keeping the computer awake"), std::string::npos);
}

TEST_F(PowerStep, ARefusedHoldIsAskedAgainAfterThePause) {
    {
        std::lock_guard lock(f_.inhibitor->mutex);
        f_.inhibitor->refuse = true;
    }
    core->edit_queues([&](std::vector<model::Queue>& queues) { queues[0].schedule.wake = true; });
    add(1, model::DownloadStatus::Queued);
    start_queue();
    auto asked = [&] {
        std::lock_guard lock(f_.inhibitor->mutex);
        return f_.inhibitor->reasons.size();
    };
    // Waits until a step has taken the refusal. The fake clock stands still meanwhile, so the
    // pause has not begun to run out.
    ASSERT_TRUE(testing::eventually([&] {
        step();
        return !core->power.keep.awaiting;
    }));
    // This pause is 5 seconds, not the 30 of a failed download: after 4 there is still one
    // request, and after 4 + 1 the second goes out.
    clock.advance(4s);
    step();
    EXPECT_EQ(asked(), 1u);
    clock.advance(1s);
    step();
    EXPECT_TRUE(testing::eventually([&] { return asked() == 2u; }));
    EXPECT_FALSE(core->power.keep.held);
}

// Across a daylight-saving change in Berlin: a start inside the hour the clocks skip wakes the computer one
// hour later in wall time, and one in the hour they repeat wakes it at the earlier of the two instants.
TEST_F(PowerStep, AWakeInsideADaylightSavingChangeHasItsInstant) {
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    struct Case {
        const char* what;
        std::chrono::sys_seconds now;
        std::int64_t wake;  // UTC seconds
    } cases[] = {
        // 2024-03-31 02:29 does not exist: 03:29 CEST, 01:29 UTC.
        {"skipped", std::chrono::sys_days{std::chrono::March / 30 / 2024} + 12h, 1711848540},
        // 2024-10-27 02:29 comes twice: first in CEST, 00:29 UTC.
        {"repeated", std::chrono::sys_days{std::chrono::October / 26 / 2024} + 12h, 1729988940},
    };
    // The wake comes a minute before the start, so 02:30 puts it at 02:29, inside the hour that is
    // skipped or repeated.
    core->edit_queues([&](std::vector<model::Queue>& queues) {
        queues[0].schedule.start_at = model::TimeOfDay{2, 30, 0};
        queues[0].schedule.wake = true;
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Noon UTC on the day before makes the next 02:30 fall on the day of the change.
        clock.set_system(c.now);
        // Emptied so that the single entry expected below is this case's own.
        power->wakes.clear();
        step();
        ASSERT_EQ(power->wakes.size(), 1u);
        EXPECT_EQ(power->wakes[0].first, c.wake);
    }
}

// The instant of a new wake time comes from the local clock's thread: until it has answered, the wake
// already set stays, and a later pass asks again and sets the new one.
TEST_F(PowerStep, AWakeAlreadySetStaysWhileTheNewTimeIsResolved) {
    core->edit_queues([&](std::vector<model::Queue>& queues) {
        queues[0].schedule.start_at = model::TimeOfDay{8, 0, 0};
        queues[0].schedule.wake = true;
    });
    step();
    ASSERT_EQ(power->wakes.size(), 1u);
    core->edit_queues([&](std::vector<model::Queue>& queues) {
        queues[0].schedule.start_at = model::TimeOfDay{9, 0, 0};
    });
    // A single pass, because `step` would go on until the new time is resolved.
    one_pass();
    EXPECT_TRUE(core->power.wake.resolving);
    EXPECT_EQ(power->wakes.size(), 1u) << "neither a new wake nor a cancelled one";
    ASSERT_TRUE(core->power.wake.wanted);
    // Still the old wake: 07:59, a minute before 08:00.
    EXPECT_EQ(core->power.wake.wanted->local.seconds, 7u * 3600 + 59 * 60);
    step();
    ASSERT_EQ(power->wakes.size(), 2u);
    // 2024-01-01 08:59:00 UTC
    EXPECT_EQ(power->wakes[1], (std::pair<std::int64_t, std::optional<std::string>>{1704099540, "Night"}));
}

TEST_F(PowerStep, AnUnchangedWakeIsSentAgainOnceAMinuteAndAnErrorLoggedOnce) {
    core->edit_queues([&](std::vector<model::Queue>& queues) {
        queues[0].schedule.start_at = model::TimeOfDay{8, 0, 0};
    });
    core->edit_queues([&](std::vector<model::Queue>& queues) { queues[0].schedule.wake = true; });
    log::Capture logs;
    step();
    ASSERT_EQ(power->wakes.size(), 1u);
    // 2024-01-01 07:59:00 UTC
    EXPECT_EQ(power->wakes[0], (std::pair<std::int64_t, std::optional<std::string>>{1704095940, "Night"}));
    EXPECT_NE(logs.text().find("wake: the computer wakes at 2024-01-01 07:59:00 UTC for the queue Night"),
              std::string::npos);
    // Counted from the first send, nothing goes out at 59 seconds, the second send comes at 61,
    // the third at 122 and the fourth at 183. The extra step at 61 sends nothing, so a refusal
    // does not shorten the minute.
    clock.advance(59s);
    step();
    EXPECT_EQ(power->wakes.size(), 1u);
    clock.advance(2s);
    // EPERM is 1, the number in the log line. The same refusal comes back at 61 and at 122 seconds
    // and may be logged only once.
    power->wake_error = platform::WakeRefusal{platform::WakeStep::Create, EPERM};
    step();
    step();
    clock.advance(61s);
    step();
    EXPECT_EQ(power->wakes.size(), 3u);
    std::string text = logs.text();
    auto first = text.find("wake: could not set the wake: timerfd_create failed (1)");
    ASSERT_NE(first, std::string::npos);
    // The search resumes one character past the first hit, so it would find a second line of the
    // same text.
    EXPECT_EQ(text.find("wake: could not set the wake: timerfd_create failed (1)", first + 1),
              std::string::npos);
    power->wake_error.reset();
    clock.advance(61s);
    step();
    EXPECT_EQ(power->wakes.size(), 4u);
    // No queue wakes any more: the set wake is cancelled.
    core->edit_queues([&](std::vector<model::Queue>& queues) { queues[0].schedule.days = {}; });
    // The clock has not moved since the last send, so a changed wish goes out at once and does not
    // wait for the minute. Time 0 with no queue is the call that cancels the wake.
    step();
    EXPECT_NE(logs.text().find("wake: no wake set"), std::string::npos);
    EXPECT_EQ(power->wakes.back(), (std::pair<std::int64_t, std::optional<std::string>>{0, std::nullopt}));
}

}  // namespace
}  // namespace kzo::app
