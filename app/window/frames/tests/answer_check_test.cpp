// What the window thread publishes for the freeze watch: a phase's start stands for the whole phase,
// whichever of its steps it has reached, and a stall is named by the step it is in.

#include "app/window/frames/answer_check.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "app/window/base/window_namespace.hpp"
#include "platform/diagnostics/freeze_watch.hpp"
#include "platform/runtime/log.hpp"

namespace kzo::window {
namespace {

using Step = platform::FrameStep;

TEST(AnswerCheck, AStallInAStepIsNamedByItAndCountsFromThePhasesStart) {
    struct Case {
        bool ui;
        Step step;
        std::string_view said;
    } cases[] = {
        {false, Step::Commands, "8 s into a frame, in its logic, at the commands that came in)"},
        {false, Step::Torrents, "8 s into a frame, in its logic, at the torrents)"},
        {true, Step::Clipboard, "8 s into a frame, in its UI, at the clipboard's watch)"},
        {true, Step::MainWindow, "8 s into a frame, in its UI, at drawing the main window)"},
    };
    platform::WindowHeartbeat& beat = platform::window_heartbeat();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.said));
        begin_window_phase(c.ui);
        const std::uint64_t started = beat.frame_started.load();
        ASSERT_NE(started, 0u);
        // The watch's made-up clock starts with the phase; the real one moves on a little before the step.
        std::vector<platform::FreezeRecord> reports;
        platform::FreezeWatch watch(false, started - 1, 0, beat,
                                    {{}, [&](const platform::FreezeRecord& r) { reports.push_back(r); }});
        while (platform::uptime_ms() < started + 2) std::this_thread::yield();
        std::uint64_t now = started - 1;
        const auto until = [&](std::uint64_t ms) {
            while (now + 500 <= started - 1 + ms) {
                now += 500;
                watch.tick(now, now);
            }
        };
        until(5000);
        platform::enter_frame_step(c.step);
        log::Capture capture;
        until(7500);
        EXPECT_TRUE(reports.empty());
        until(8000);
        ASSERT_EQ(reports.size(), 1u) << "a step is no new frame: 8 s from the phase's start";
        EXPECT_EQ(reports[0].seconds, 8u);
        EXPECT_EQ(reports[0].step, platform::frame_step_name(static_cast<std::uint8_t>(c.step)));
        EXPECT_NE(capture.text().find("the window stopped responding (" + std::string(c.said)),
                  std::string::npos)
            << capture.text();
        window_answer_check();
        EXPECT_EQ(beat.frame_started.load(), 0u) << "the phase is over";
    }
}

}  // namespace
}  // namespace kzo::window
