/*
 * Checks the progress record that a run shares through RunState: writers change it under way,
 * readers take a copy, and progress_snapshot adjusts such a record for display.
 */
#include "tools/runs/run_progress.hpp"

#include <gtest/gtest.h>

namespace kzo::tools {
namespace {

TEST(VideoProgress, AFreshRecordIsRunningWithNothingDone) {
    RunState state;
    VideoProgress p = state.copy();
    EXPECT_TRUE(p.running());
    EXPECT_EQ(p.bytes_done, 0u);
    EXPECT_EQ(p.speed, 0);
    EXPECT_TRUE(p.log.empty());
    EXPECT_FALSE(p.total.has_value());
}

TEST(VideoProgress, LogLinesCarryTheWallClock) {
    RunState state;
    auto before = std::chrono::system_clock::now();
    state.add_log("first");
    state.add_log("second");
    VideoProgress p = state.copy();
    ASSERT_EQ(p.log.size(), 2u);
    EXPECT_EQ(p.log[0].text, "first");
    // Taken before the first line was added, so it bounds that line's time from below; equal times
    // are allowed because the clock may not advance between two calls.
    EXPECT_GE(p.log[0].time, before);
    EXPECT_LE(p.log[0].time, p.log[1].time);
}

TEST(VideoProgress, AStopShowsAsRunningWhileWorkIsStillUnderWay) {
    struct Case {
        RunOutcome outcome;
        bool transferring;
        bool finishing;
        RunOutcome shown;
        double speed;
    };
    // A stop is shown as running, with speed 0, while either flag is set. With both flags clear it
    // appears as stopped and keeps the speed of 5. Done and failed are shown unchanged whatever
    // the flags say.
    const Case cases[] = {
        {RunStopped{}, true, false, RunRunning{}, 0},
        {RunStopped{}, false, true, RunRunning{}, 0},
        {RunStopped{}, false, false, RunStopped{}, 5},
        {RunDone{"/v.mp4"}, true, true, RunDone{"/v.mp4"}, 5},
        {RunFailed{engine::RunError::Words{"x"}}, true, false, RunFailed{engine::RunError::Words{"x"}}, 5},
    };
    for (const Case& c : cases) {
        VideoProgress p;
        p.outcome = c.outcome;
        p.speed = 5;
        VideoProgress shown = progress_snapshot(p, c.transferring, c.finishing);
        EXPECT_EQ(shown.outcome, c.shown);
        EXPECT_EQ(shown.speed, c.speed);
    }
}

}  // namespace
}  // namespace kzo::tools
