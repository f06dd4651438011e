// The sample dialog through the harness: clicks, keyboard focus, idle, repaints, discard, window lifetime
// and its goldens.

#include "ui/core/tests/sample_dialog.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "ui/testing/golden.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::ui::sample {
namespace {

using testing::Harness;
using testing::HarnessOptions;

// Counts the closure's runs and collects the answers other than None, so a test can tell one click
// from two by comparing the whole vector.
struct Recorder {
    std::vector<Answer> answers;
    int runs = 0;
    bool show = true;
    // The returned function holds a pointer to this recorder, which must outlive it and stay in
    // place. It reads show on every run, so a test can flip the flag between passes.
    std::function<void(Ui&)> body() {
        return [this](Ui& root) {
            ++runs;
            // Returning before sample_dialog means the window is not asked for in this pass,
            // though the run is still counted.
            if (!show) return;
            const Answer a = sample_dialog(root);
            if (a != Answer::None) answers.push_back(a);
        };
    }
};

TEST(SampleDialog, ClickAnswersOkOnReleaseInThatPass) {
    Harness h;
    Recorder r;
    h.run(r.body());
    h.move(kOkRect.centre(), sample_key()).press(Button::Primary, sample_key());
    h.run(r.body());
    EXPECT_TRUE(r.answers.empty()) << "a press alone is no click";
    h.release(Button::Primary, sample_key());
    h.run(r.body());
    EXPECT_EQ(r.answers, std::vector<Answer>{Answer::Ok});
}

TEST(SampleDialog, PressAndReleaseInOnePassIsOneClick) {
    Harness h;
    Recorder r;
    h.run(r.body());
    h.click(kCancelRect.centre(), sample_key());
    h.run(r.body());
    EXPECT_EQ(r.answers, std::vector<Answer>{Answer::Cancel});
}

TEST(SampleDialog, ReleaseOverAnotherButtonClicksNeither) {
    Harness h;
    Recorder r;
    h.run(r.body());
    h.move(kOkRect.centre(), sample_key()).press(Button::Primary, sample_key());
    // The pointer is on Cancel when the button comes up, but the press was on OK; a click needs
    // both on the same button.
    h.move(kCancelRect.centre(), sample_key()).release(Button::Primary, sample_key());
    h.run(r.body());
    EXPECT_TRUE(r.answers.empty());
}

TEST(SampleDialog, SecondaryButtonIsNoClick) {
    Harness h;
    Recorder r;
    h.run(r.body());
    h.move(kOkRect.centre(), sample_key())
        .press(Button::Secondary, sample_key())
        .release(Button::Secondary, sample_key());
    h.run(r.body());
    EXPECT_TRUE(r.answers.empty());
}

TEST(SampleDialog, TabWalksTheButtonsAndSpaceAnswers) {
    Harness h;
    Recorder r;
    h.run(r.body());
    h.key(Key::Tab);
    h.run(r.body());
    EXPECT_EQ(h.access_dump(sample_key()),
              "window \"Sample\"\n  button \"OK\" focused\n  button \"Cancel\"\n");
    testing::expect_golden_text(h.access_dump(sample_key()), "sample/access_ok_focused.txt");
    h.key(Key::Tab);
    h.run(r.body());
    EXPECT_EQ(h.access_dump(sample_key()),
              "window \"Sample\"\n  button \"OK\"\n  button \"Cancel\" focused\n");
    h.key(Key::Space);
    h.run(r.body());
    EXPECT_EQ(r.answers, std::vector<Answer>{Answer::Cancel});
}

TEST(SampleDialog, TabWrapsAndShiftTabGoesBack) {
    Harness h;
    Recorder r;
    h.run(r.body());
    // Three keys in one pass move the focus three times: they are taken one after another, not
    // merged.
    h.key(Key::Tab).key(Key::Tab).key(Key::Tab);  // OK, Cancel, OK again
    h.run(r.body());
    EXPECT_NE(h.access_dump(sample_key()).find("\"OK\" focused"), std::string::npos);
    h.key(Key::Tab, Modifiers{.shift = true});
    h.run(r.body());
    EXPECT_NE(h.access_dump(sample_key()).find("\"Cancel\" focused"), std::string::npos);
    h.key(Key::Enter);
    h.run(r.body());
    EXPECT_EQ(r.answers, std::vector<Answer>{Answer::Cancel});
}

TEST(SampleDialog, SpaceWithoutFocusAnswersNothing) {
    Harness h;
    Recorder r;
    h.run(r.body());
    // Both keys activate a focused button in the tests above; here no Tab came first, so neither
    // has a target.
    h.key(Key::Space).key(Key::Enter);
    h.run(r.body());
    EXPECT_TRUE(r.answers.empty());
}

TEST(SampleDialog, AccessClickActivatesTheButton) {
    Harness h;
    Recorder r;
    h.run(r.body());
    h.access("button:Cancel", AccessAction::Click);
    h.run(r.body());
    EXPECT_EQ(r.answers, std::vector<Answer>{Answer::Cancel});
}

TEST(SampleDialog, ClickNodeFindsTheButtonByItsLabel) {
    Harness h;
    Recorder r;
    h.run(r.body());
    h.click_node("button:OK");
    h.run(r.body());
    EXPECT_EQ(r.answers, std::vector<Answer>{Answer::Ok});
}

TEST(SampleDialog, IdleAfterTheFirstPass) {
    Harness h;
    Recorder r;
    h.run(r.body());
    EXPECT_EQ(h.run_until_idle(r.body()), 0);
    // (5, 5) lies on the bare panel, outside both buttons, so no hover fill changes; the input
    // still costs one pass.
    h.move({5, 5}, sample_key());
    EXPECT_EQ(h.run_until_idle(r.body()), 1) << "one pass for the input, then idle again";
}

TEST(SampleDialog, RepaintAfterFromAnotherThreadGivesOnePassWhenDue) {
    Harness h;
    Recorder r;
    h.run(r.body());
    ASSERT_EQ(h.run_until_idle(r.body()), 0);
    auto handle = h.ctx().handle();
    // Joining at once puts the request before the first advance, so the counts below depend on the
    // harness clock and not on thread timing.
    std::thread([handle] { handle.request_repaint_after(std::chrono::milliseconds(50)); }).join();
    const int before = h.passes_run();
    // 49 ms is one short of the 50 asked for; the next step of 1 ms reaches the deadline exactly.
    h.advance(std::chrono::milliseconds(49));
    EXPECT_EQ(h.passes_run(), before);
    h.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(h.passes_run(), before + 1);
    h.advance(std::chrono::milliseconds(500));
    EXPECT_EQ(h.passes_run(), before + 1);
}

TEST(SampleDialog, EarlierRepaintRequestWins) {
    Harness h;
    Recorder r;
    h.run(r.body());
    // The shortest delay stands in the middle, so neither keeping the first request nor keeping
    // the last would pass.
    h.ctx().request_repaint_after(std::chrono::milliseconds(400));
    h.ctx().request_repaint_after(std::chrono::milliseconds(60));
    h.ctx().request_repaint_after(std::chrono::milliseconds(200));
    const int before = h.passes_run();
    h.advance(std::chrono::milliseconds(60));
    EXPECT_EQ(h.passes_run(), before + 1);
    // The clock has now moved 460 ms in all, beyond the 200 and 400 asked for, and still no
    // further pass runs.
    h.advance(std::chrono::milliseconds(400));
    EXPECT_EQ(h.passes_run(), before + 1)
        << "one deadline: the later asks were fulfilled by the earlier pass";
}

TEST(SampleDialog, DiscardRunsTheClosureTwiceAndTheClickIsSeenOnce) {
    Harness h;
    Recorder r;
    // The discard is asked for only when there is an answer. The first run sees the click and
    // asks; the second finds no click left and adds nothing to answers.
    auto body = [&r](Ui& root) {
        ++r.runs;
        const Answer a = sample_dialog(root);
        if (a != Answer::None) {
            r.answers.push_back(a);
            root.ctx().request_discard("answer changes the drawing");
        }
    };
    h.run(body);
    h.click(kOkRect.centre(), sample_key());
    r.runs = 0;
    // The return value counts passes, not closure runs: one pass, two runs.
    EXPECT_EQ(h.run(body), 1);
    EXPECT_EQ(r.runs, 2);
    EXPECT_EQ(r.answers, std::vector<Answer>{Answer::Ok});
}

TEST(SampleDialog, DiscardIsHonouredOncePerPass) {
    Harness h;
    int runs = 0;
    // The second run asks again, and that request leads to no third run; otherwise this closure
    // would never come to an end.
    h.run([&runs](Ui& root) {
        ++runs;
        root.ctx().request_discard("always");
    });
    EXPECT_EQ(runs, 2);
}

TEST(SampleDialog, WindowIsDroppedWhenNoLongerAskedFor) {
    Harness h;
    Recorder r;
    h.run(r.body());
    auto open = h.open_windows();
    EXPECT_NE(std::find(open.begin(), open.end(), sample_key()), open.end());
    EXPECT_NE(h.platform().window(sample_key()), nullptr);
    // The closure still runs but no longer reaches show_window, which is enough to remove the
    // platform window, the viewport's entry and its access tree.
    r.show = false;
    h.run(r.body());
    open = h.open_windows();
    EXPECT_EQ(std::find(open.begin(), open.end(), sample_key()), open.end());
    EXPECT_EQ(h.platform().window(sample_key()), nullptr);
    EXPECT_TRUE(h.access_dump(sample_key()).empty());
}

TEST(SampleDialog, BuilderChangesReachTheWindowAndUnchangedOnesDoNot) {
    Harness h;
    std::string title = "First";
    auto body = [&title](Ui& root) {
        WindowBuilder b;
        b.title = title;
        b.inner_size = Vec2{200, 100};
        root.ctx().show_window(sample_key(), b, [](Ui&) { return 0; });
    };
    // Two passes with one title and a third with another make the viewport's pass number 3 at the
    // end.
    h.run(body, 2);
    ASSERT_NE(h.platform().window(sample_key()), nullptr);
    EXPECT_EQ(h.platform().window(sample_key())->builder.title, "First");
    title = "Second";
    h.run(body);
    EXPECT_EQ(h.platform().window(sample_key())->builder.title, "Second");
    EXPECT_EQ(h.ctx().viewport_pass(sample_key()), 3u);
}

TEST(SampleDialog, UnchangedDrawingIsNotPresentedAgain) {
    Harness h;
    Recorder r;
    h.run(r.body(), 3);
    EXPECT_EQ(h.platform().window(sample_key())->presents, 1);
    h.move(kOkRect.centre(), sample_key());  // hover changes the button's fill
    h.run(r.body());
    EXPECT_EQ(h.platform().window(sample_key())->presents, 2);
}

TEST(SampleDialog, OkFillIsSnappedToWholePixels) {
    Harness h(HarnessOptions{.native_ppp = 1.25f});
    Recorder r;
    h.run(r.body());
    // On the left 130.1 × 1.25 = 162.625 goes to 163, on the right 200.3 × 1.25 = 250.375 goes to
    // 250; the clip is the 300 × 120 pt window scaled to 375 × 150.
    const std::string dump = h.shape_dump(sample_key());
    // 130.1..200.3 × 86.1..109.3 pt at 1.25 ppp.
    EXPECT_NE(dump.find("rect_crisp px(163,108)-(250,137) #e1e1e1ff band=Main clip=(0,0)-(375,150)"),
              std::string::npos)
        << dump;
    testing::expect_golden_text(dump, "sample/shapes_ppp125.txt");
}

class SampleScreenshot : public ::testing::TestWithParam<float> {};

TEST_P(SampleScreenshot, MatchesGolden) {
    Harness h(HarnessOptions{.native_ppp = GetParam()});
    KZO_SKIP_WITHOUT_GPU(h);
    Recorder r;
    h.run(r.body());
    const Image shot = h.screenshot(sample_key());
    // At 1.25 the shot must be 375 × 150; a wrong size stops the test before the images are
    // compared.
    ASSERT_EQ(shot.width, static_cast<int>(std::lround(300 * GetParam())));
    ASSERT_EQ(shot.height, static_cast<int>(std::lround(120 * GetParam())));
    // Every scale but 1.0 is compared with the 1.25 image, so another value in the suite needs its
    // own file name here.
    testing::expect_golden(shot, GetParam() == 1.0f ? "sample/ppp100.png" : "sample/ppp125.png");
}

INSTANTIATE_TEST_SUITE_P(Scales, SampleScreenshot, ::testing::Values(1.0f, 1.25f));

}  // namespace
}  // namespace kzo::ui::sample
