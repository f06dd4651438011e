// The setup's small rules about helper installs, taking a job's result, and the plain progress bar.

#include "app/window/frames/setup_services.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/window/base/window_namespace.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "ui/core/shapes.hpp"
#include "ui/kit/tests/kit_fixtures.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::window {
namespace {

using testing::Harness;
using tools::ToolKind;

// A job counts as finished once its slot holds a result, whatever the result says, so a default
// one is enough here.
std::shared_ptr<SetupInstallSlot> finished_slot() {
    auto slot = std::make_shared<SetupInstallSlot>();
    slot->put({});
    return slot;
}

TEST(SetupServices, TheSetupOffersYtDlpAndFfmpegAndTheRuntimeOnlyWhenNeeded) {
    EXPECT_EQ(setup_helper_kinds(false), (std::vector{ToolKind::YtDlp, ToolKind::Ffmpeg}));
    EXPECT_EQ(setup_helper_kinds(true),
              (std::vector{ToolKind::YtDlp, ToolKind::Ffmpeg, ToolKind::JsRuntime}));
}

TEST(SetupServices, AJobRunsWhileAnyOfItsKindHasNoResult) {
    // The two yt-dlp jobs differ only in their result: the finished one must not hide the one
    // still running. The runtime has no job at all, which also counts as not running.
    const std::vector<HelperJob> jobs{{ToolKind::YtDlp, finished_slot()},
                                      {ToolKind::YtDlp, std::make_shared<SetupInstallSlot>()},
                                      {ToolKind::Ffmpeg, finished_slot()}};
    EXPECT_TRUE(helper_job_running(jobs, ToolKind::YtDlp));
    EXPECT_FALSE(helper_job_running(jobs, ToolKind::Ffmpeg));
    EXPECT_FALSE(helper_job_running(jobs, ToolKind::JsRuntime));
}

TEST(SetupServices, WhenAnInstallMayBeOffered) {
    // Each case starts from a fresh state that has a tools folder and changes only what it names,
    // so a wrong answer points to a single condition.
    const auto state = [](auto change) {
        HelpersStepState s;
        s.tools_folder = "/tmp/tools";
        change(s);
        return s;
    };
    // The sender lives to the end of the test and sends nothing, so the probe in the second case
    // is still without an answer when it is checked. The receiver is moved into that case and
    // can't serve another.
    auto [sender, receiver] = platform::make_channel<app::HelperPresence>();
    struct Case {
        const char* what;
        HelpersStepState state;
        ToolKind kind;
        bool offered;
    } cases[] = {
        {"nothing there", state([](auto&) {}), ToolKind::YtDlp, true},
        {"probe out", state([&](auto& s) { s.probe = std::move(receiver); }), ToolKind::YtDlp, false},
        {"no tools folder", state([](auto& s) { s.tools_folder.reset(); }), ToolKind::Ffmpeg, false},
        {"yt-dlp there", state([](auto& s) { s.has_ytdlp = true; }), ToolKind::YtDlp, false},
        {"ffmpeg there", state([](auto& s) { s.has_ffmpeg = true; }), ToolKind::Ffmpeg, false},
        {"runtime by own node", state([](auto& s) { s.has_own_node = true; }), ToolKind::JsRuntime, false},
        {"runtime ignores needs_runtime", state([](auto& s) { s.needs_runtime = false; }),
         ToolKind::JsRuntime, true},
        {"gallery-dl ignores the flags",
         state([](auto& s) { s.has_ytdlp = s.has_ffmpeg = s.has_own_node = true; }), ToolKind::GalleryDl,
         true},
        {"install running", state([](auto& s) {
             // Nothing is put in this slot, so the job is still running and a second install of
             // the same helper must not be offered.
             s.jobs.push_back({ToolKind::Ffmpeg, std::make_shared<SetupInstallSlot>()});
         }),
         ToolKind::Ffmpeg, false},
        {"install finished", state([](auto& s) {
             // A finished job no longer blocks the offer. has_ffmpeg was not set, so the helper
             // still counts as absent and can be installed again.
             s.jobs.push_back({ToolKind::Ffmpeg, finished_slot()});
         }),
         ToolKind::Ffmpeg, true},
    };
    for (const auto& c : cases) EXPECT_EQ(helper_needs_install(c.state, c.kind), c.offered) << c.what;
}

TEST(SetupServices, AJobsResultIsTakenOnce) {
    JobHandle<int> handle{std::make_shared<app::ResultSlot<int>>(), true};
    // Asking too early must leave the handle as it is, or the result that comes later would have
    // nowhere to be picked up.
    EXPECT_EQ(take_job_result(handle), std::nullopt);
    EXPECT_TRUE(handle.slot);
    EXPECT_TRUE(handle.wanted);
    handle.slot->put(7);
    // Taking the result also lets go of the slot and clears wanted, so the handle is ready for a
    // new job and the same result can't be handled twice.
    EXPECT_EQ(take_job_result(handle), 7);
    EXPECT_FALSE(handle.slot);
    EXPECT_FALSE(handle.wanted);
    // The slot pointer is null by now; the call must answer with nothing instead of reading
    // through it.
    EXPECT_EQ(take_job_result(handle), std::nullopt);
}

TEST(SetupServices, TheProgressBarFillsFromTheLeftForItsClampedFraction) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* language;
        // Negative and NaN fractions count as 0, and those above 1 as 1, so 3 fills the whole bar.
        float fraction;
        // The width for a border of 1 on each side of the 200 wide bar: 198 when full, 99 at one
        // half. Arabic is there to show that a right-to-left language does not turn the bar round.
        float filled;  // 0: no fill
    } cases[] = {{"en", -0.5f, 0}, {"en", nan, 0}, {"en", 0.5f, 99}, {"en", 3, 198}, {"ar", 0.5f, 99}};
    for (const auto& c : cases) {
        kit_testing::LanguageScope language(c.language);
        Harness h;
        const Rect bar{{10, 10}, {210, 18}};
        h.run([&](Ui& ui) {
            Painter p = ui.painter();
            paint_progress_bar(p, bar, c.fraction, kBlack);
        });
        const auto fills = kit_testing::shapes_of<Shape::RectFill>(h.ctx());
        const auto strokes = kit_testing::shapes_of<Shape::RectStroke>(h.ctx());
        ASSERT_EQ(strokes.size(), 1u) << c.fraction;
        // The first fill is the bar's background, which is drawn at any fraction; the second is
        // the filled part and is missing at 0. The count is asserted because fills[1] is read
        // below.
        ASSERT_EQ(fills.size(), c.filled > 0 ? 2u : 1u) << c.fraction;
        EXPECT_EQ(fills[0].rect, bar);
        if (c.filled > 0) {
            // The inset is taken from the drawn shape instead of being fixed at 1. Dividing by 198
            // turns the table's width back into a fraction, which is then applied to the real
            // inner width and rounded down: with an inset of 1, 99 / 198 * 198 gives 99.
            const float b = fills[1].rect.min.x - bar.min.x;
            EXPECT_FLOAT_EQ(fills[1].rect.width(), std::floor(c.filled / 198 * (200 - 2 * b))) << c.fraction;
            EXPECT_FLOAT_EQ(fills[1].rect.min.x, bar.min.x + b) << c.language;
        }
    }
}

TEST(SetupServices, AThinBarHasASmallCornerRadius) {
    Harness h;
    h.run([&](Ui& ui) {
        Painter p = ui.painter();
        paint_progress_bar(p, {{0, 0}, {100, 4}}, 0.5f, kBlack);
    });
    // The bar is only 4 high, so a radius made for a thicker bar would round its ends too far.
    // Background and filled part are both held to the limit.
    for (const auto& f : kit_testing::shapes_of<Shape::RectFill>(h.ctx())) EXPECT_LE(f.radii.nw, 1);
}

}  // namespace
}  // namespace kzo::window
