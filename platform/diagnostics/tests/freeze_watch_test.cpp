// The freeze watchdog's rules on a made-up clock: a tick every half second, the window thread's frame
// started at a chosen moment, and what is warned, reported and when.

#include "platform/diagnostics/freeze_watch.hpp"

#include <gtest/gtest.h>

#include <time.h>
#include <unistd.h>

#include <chrono>
#include <vector>

#include "platform/runtime/log.hpp"

namespace kzo::platform {
namespace {

// A watch together with everything it observes: the heartbeat, both clocks and the thread sample
// are plain members that a test sets between ticks. The hooks capture this object's address, so it
// must stay where it is once start() has run.
struct WatchRun {
    WindowHeartbeat beat;
    std::uint64_t cpu_ms = 0;  // the window thread's processor time, as the next sample sees it
    // 0 makes the sampling hook return an untouched ThreadSample, as when the thread is not known.
    int thread_id = 1;
    std::vector<std::pair<std::uint64_t, FreezeRecord>> reports;  // at which uptime
    std::uint64_t now = 0;
    std::uint64_t wall = 1'700'000'000'000;
    // Filled by start(), since the watch takes the uptime and wall time at its construction;
    // until() may only run after that.
    std::optional<FreezeWatch> watch;

    void start(bool with_session) {
        FreezeWatchHooks hooks{[this] {
                                   ThreadSample s;
                                   if (thread_id == 0) return s;
                                   s.kind = 1;
                                   s.cpu_ms = cpu_ms;
                                   // One fault per 10 ms of processor time gives the tests a
                                   // figure they can work out.
                                   s.faults = cpu_ms / 10;
                                   return s;
                               },
                               [this](const FreezeRecord& r) { reports.emplace_back(now, r); }};
        watch.emplace(with_session, now, wall, beat, std::move(hooks));
    }
    // Ticks every 500 ms up to `until`; a busy thread burns all of that time.
    void until(std::uint64_t until, bool busy = true) {
        // Stops at the last whole tick that fits: from 10000, until(17900) ends with the tick at
        // 17500, and `now` stays there.
        while (now + 500 <= until) {
            now += 500;
            wall += 500;
            if (busy) cpu_ms += 500;
            watch->tick(now, wall);
        }
    }
};

TEST(FreezeWatch, ReportsOnceAfterEightSecondsWithoutGrace) {
    // 7900 ms ends with the tick at 7500, too early for a report; 8000 hits the limit exactly;
    // 20000 shows that the same stall isn't reported twice.
    struct Case {
        std::uint64_t lasts;
        std::size_t reports;
    } cases[] = {{7900, 0}, {8000, 1}, {20000, 1}};
    for (const auto& c : cases) {
        WatchRun run;
        run.start(false);
        run.until(10000);
        // Step 16 is the one the report words as "drawing the main window".
        run.beat.step.store(16);
        run.beat.in_ui_phase.store(true);
        // The uptime is stored plus one, which leaves 0 free to mean that no frame is running.
        // 10001 stands for 10000, so the report is due at 18000.
        run.beat.frame_started.store(10000 + 1);
        log::Capture capture;
        run.until(10000 + c.lasts);
        // An ASSERT, because the checks below read reports[0].
        ASSERT_EQ(run.reports.size(), c.reports) << c.lasts;
        if (c.reports == 0) {
            EXPECT_EQ(capture.text(), "") << c.lasts;
            continue;
        }
        EXPECT_EQ(run.reports[0].first, 18000u);
        EXPECT_EQ(run.reports[0].second.seconds, 8u);
        EXPECT_EQ(run.reports[0].second.step, "drawing the main window");
        ASSERT_TRUE(run.reports[0].second.busy);
        // Measured from the first look at the stall, half a second after it began.
        EXPECT_EQ(run.reports[0].second.busy->wall_ms, 7500u);
        EXPECT_EQ(run.reports[0].second.busy->cpu_ms, 7500u);
        // 7500 ms of processor time at one fault per 10 ms.
        EXPECT_EQ(run.reports[0].second.busy->faults, 750u);
        EXPECT_TRUE(run.beat.freeze_reported.load());
        EXPECT_NE(
            capture.text().find("the window stopped responding (8 s into a frame, in its UI, at drawing the "
                                "main window)"),
            std::string::npos)
            << capture.text();
    }
}

// Both graces push the report back: after a start with the session it comes at uptime 188 s, and
// after a wake 68 s past the wake, where a plain stall would need 8 s.
TEST(FreezeWatch, GraceAfterTheStartWithTheSessionAndAfterAWake) {
    WatchRun session;
    session.start(true);
    session.until(30000);
    session.beat.frame_started.store(30000 + 1);
    log::Capture capture;
    session.until(38000);
    // Eight seconds into the stall there is a warning in place of a report.
    EXPECT_EQ(session.beat.warned_kind.load(), 2);
    EXPECT_NE(
        capture.text().find("the window hasn't answered for 8 s, since KZO started with the session (in its "
                            "logic, at the start of the frame): reported if it still doesn't 188 s after "
                            "KZO's start"),
        std::string::npos)
        << capture.text();
    // The last tick before the report is due.
    session.until(187500);
    EXPECT_TRUE(session.reports.empty());
    session.until(188000);
    ASSERT_EQ(session.reports.size(), 1u);
    // The length counts from the frame's start and not from the end of the grace: 188 - 30 = 158.
    EXPECT_EQ(session.reports[0].second.seconds, 158u);

    WatchRun woke;
    woke.start(false);
    woke.until(5000);
    // Both clocks jump an hour with no tick in between, and that gap is what the watch takes for
    // sleep. until() would fill the hour with ticks and leave no gap, so the next tick is made by
    // hand.
    woke.now += 3600 * 1000;
    woke.wall += 3600 * 1000;
    log::Capture wake_log;
    woke.watch->tick(woke.now, woke.wall);
    EXPECT_NE(wake_log.text().find("the computer woke (the freeze watchdog's tick took 3600 s)"),
              std::string::npos);
    // The grace runs from this tick, at uptime 3605000.
    const std::uint64_t wake = woke.now;
    woke.beat.frame_started.store(wake + 1);
    woke.until(wake + 67500);
    EXPECT_TRUE(woke.reports.empty());
    woke.until(wake + 68000);
    EXPECT_EQ(woke.reports.size(), 1u);
}

TEST(FreezeWatch, HiddenAndIdleWaitsLongerUntilTheUserActs) {
    // Left alone, a hidden window is reported after 68 s. An action 10 s into the stall brings
    // that down to 18 s, eight seconds after the action.
    struct Case {
        std::optional<std::uint64_t> action_after;  // ms into the stall
        std::uint64_t reported_after;
    } cases[] = {{std::nullopt, 68000}, {10000, 18000}};
    for (const auto& c : cases) {
        WatchRun run;
        run.start(false);
        run.until(1000);
        run.beat.all_hidden.store(true);
        const std::uint64_t stall = run.now;
        run.beat.frame_started.store(stall + 1);
        if (c.action_after) {
            run.until(stall + *c.action_after, false);
            // Stored plus one, like frame_started.
            run.beat.last_user_action.store(run.now + 1);
        }
        // Nothing one tick before the due time, then a report exactly on it: the pair pins the
        // limit to a single tick.
        run.until(stall + c.reported_after - 500, false);
        EXPECT_TRUE(run.reports.empty()) << c.reported_after;
        run.until(stall + c.reported_after, false);
        EXPECT_EQ(run.reports.size(), 1u) << c.reported_after;
    }
}

TEST(FreezeWatch, NoThreadIdGivesNoBusyDetail) {
    WatchRun run;
    run.thread_id = 0;
    run.start(false);
    // Stands for uptime 0, so the report comes at 8000, within the 9000 run below.
    run.beat.frame_started.store(1);
    log::Capture capture;
    run.until(9000);
    ASSERT_EQ(run.reports.size(), 1u);
    EXPECT_FALSE(run.reports[0].second.busy);
    EXPECT_EQ(capture.text().find("meanwhile"), std::string::npos);
    // The next frame answers: the window thread clears the frame, and a new stall is a new report.
    run.beat.frame_started.store(0);
    // The ticks at 9500 and 10000 see no running frame, which ends the first stall; the second is
    // then due at 18000.
    run.until(10000);
    run.beat.frame_started.store(10000 + 1);
    run.until(18000);
    EXPECT_EQ(run.reports.size(), 2u);
}

// The one test here on the real clock and a real thread: it compares two samples of itself around
// a busy loop.
TEST(FreezeWatch, TheThreadSampleCountsItsOwnProcessorTime) {
    // Ids that can't name a thread give kind 2, where a successful sample has kind 1.
    EXPECT_EQ(sample_thread(0).kind, 2);
    EXPECT_EQ(sample_thread(-5).kind, 2);
    // The kernel's id of this thread, which differs from the process id on any thread but the
    // first.
    const int self = static_cast<int>(::gettid());
    const ThreadSample before = sample_thread(self);
    ASSERT_EQ(before.kind, 1);
    // Spin until the thread itself has used 300 ms of processor time: on a loaded machine a wall-clock
    // spin gets only part of that.
    auto own_ms = [] {
        timespec ts{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
    };
    const auto start_ms = own_ms();
    // volatile keeps the compiler from dropping a loop whose result nobody reads.
    volatile std::uint64_t spin = 0;
    while (own_ms() - start_ms < 300) spin = spin + 1;
    const ThreadSample after = sample_thread(self);
    // Half of the 300 ms spun is enough, which leaves room for a sample that counts in coarser
    // steps than the thread clock.
    EXPECT_GE(after.cpu_ms, before.cpu_ms + 150) << "the busy loop is counted";
    // The loop need not cause a fault, so an equal count passes.
    EXPECT_GE(after.faults, before.faults);
}

}  // namespace
}  // namespace kzo::platform
