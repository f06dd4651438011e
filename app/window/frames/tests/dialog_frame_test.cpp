// The secondary-window frame in the harness, over the notice window: our own caption row (undecorated, 32 pt
// more, the title in it, its close button closes) or the window manager's; a window someone else hid comes
// back after 1.5 s and one found off every monitor is put back where it shows; a window that misses a pass
// opens anew.

#include "app/window/frames/dialog_frame.hpp"

#include <gtest/gtest.h>

#include "app/window/base/window_namespace.hpp"
#include "app/window/frames/dialog_placement.hpp"
#include "app/window/frames/secondary_windows.hpp"
#include "app/window/frames/tests/frames_update.hpp"
#include "app/window/tests/fake_window_model.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "ui/kit/tests/kit_fixtures.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::window {
namespace {

using namespace std::chrono_literals;
using kit_testing::classic_with;
using kit_testing::ThemeScope;
using testing::Harness;

class DialogFrame : public ::testing::Test {
  protected:
    // Every test starts with a notice waiting at the door; the first frames_update takes it over
    // into state.pending_notice, which keeps the window open until it is cleared.
    void SetUp() override { door.posted_notice = app::Notice{"Move/Rename", "The file could not be moved."}; }
    std::function<void(Ui&)> frame() {
        return [this](Ui& root) { testing::frames_update(door, state, root); };
    }
    static ViewportId notice() { return dialog_window_id("notice"); }
    const HeadlessPlatform::Window& native() {
        const auto* w = h.platform().window(notice());
        EXPECT_NE(w, nullptr);
        return *w;
    }
    // Sends a command straight to the platform, past the frame's own code, so the frame has to
    // discover the change in its next pass as it would one made by another program.
    void outside(WindowCommand::Kind kind, bool flag = false, Vec2 value = {}) {
        WindowCommand c;
        c.kind = kind;
        c.flag = flag;
        c.value = value;
        h.platform().command(notice(), c);
    }

    Harness h{{.gpu = false}};
    testing::FakeWindowModel door;
    WindowsState state;
};

TEST_F(DialogFrame, OurOwnCaptionRowOrTheWindowManagersByTheCaptionStyle) {
    // The body's size is taken from the message alone; the expected window height then adds the
    // caption row only where the frame draws it itself.
    const Vec2 body = notice_window_size("The file could not be moved.", 0);
    const struct {
        const char* style;
        bool own;
    } cases[] = {{"metro", true}, {"system", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style);
        ThemeScope theme(classic_with(theme::Control::Caption, c.style));
        // Closing the window uses up the notice, so each style needs a fresh one.
        door.posted_notice = app::Notice{"Move/Rename", "The file could not be moved."};
        h.run(frame(), 2);
        h.run_until_idle(frame());
        ASSERT_TRUE(state.pending_notice);
        EXPECT_EQ(native().builder.decorated, !c.own);
        EXPECT_EQ(native().builder.inner_size, (Vec2{body.x, body.y + (c.own ? kDialogCaption : 0)}));
        // Our caption row shows the title; the body is the same either way.
        const std::string shapes = h.shape_dump(notice());
        EXPECT_EQ(shapes.find("Move/Rename") != std::string::npos, c.own) << shapes;
        EXPECT_NE(shapes.find("The file could not be moved."), std::string::npos) << shapes;
        if (c.own) {
            // The point is given in the window's own coordinates: 23 in from the right edge and
            // half the caption's height down, which is inside the row that only this style has.
            h.click({body.x - 23, kDialogCaption / 2}, notice());  // the close button, at the outer edge
            h.run_until_idle(frame());
        } else {
            // Under the window manager's caption the close button is not part of what the frame
            // draws, so the notice is dismissed through its OK button instead.
            h.click_node("button:OK");
            h.run_until_idle(frame());
        }
        EXPECT_FALSE(state.pending_notice) << "closed";
        EXPECT_EQ(h.platform().window(notice()), nullptr) << "its window went, with no more input";
        EXPECT_FALSE(state.frames.contains("notice")) << "its frame's findings went with it";
    }
}

TEST_F(DialogFrame, AWindowSomeoneHidIsShownAgainAfterOneAndAHalfSeconds) {
    h.run(frame(), 2);
    h.run_until_idle(frame());
    ASSERT_TRUE(native().info.visible);
    outside(WindowCommand::Visible, false);
    // One pass lets the frame see the window hidden before the clock moves on.
    h.run(frame());
    h.advance(1400ms);
    EXPECT_FALSE(native().info.visible) << "hidden 1.4 s: not yet";
    // 1400 + 600 = 2000 ms in all, past the 1.5 s after which the window is shown again.
    h.advance(600ms);
    EXPECT_TRUE(native().info.visible) << "the frame asked for the passes that show it again";

    // A minimised window is the user's doing: it stays down.
    outside(WindowCommand::Minimize);
    outside(WindowCommand::Visible, false);
    h.run(frame());
    // Twice the delay that brought the window back above, so staying hidden is due to the
    // minimising and not to too short a wait.
    h.advance(3000ms);
    EXPECT_FALSE(native().info.visible);
}

// The last two cases bracket the limit: with 40 pt of the window left at the right edge it is
// moved, with 60 pt it stays. On a monitor ending at 1280 these are x = 1240 and x = 1220.
TEST_F(DialogFrame, AWindowOffEveryMonitorIsPutBackWhereItShows) {
    h.run(frame(), 2);
    h.run_until_idle(frame());
    const std::vector<Monitor> monitors = monitors_in_points(h.ctx());
    ASSERT_FALSE(monitors.empty());
    const struct {
        const char* name;
        Vec2 at;
        bool moved;
    } cases[] = {
        {"far right", {5000, 100}, true},
        {"above", {100, -3000}, true},
        {"40 pt left on the screen", {monitors[0].area.max.x - 40, 100}, true},
        {"60 pt on the screen", {monitors[0].area.max.x - 60, 100}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        outside(WindowCommand::OuterPosition, false, c.at);
        h.run(frame());
        const Rect outer = *native().info.outer;
        // A window that shows enough must keep exactly the position it was given; a moved one may
        // land anywhere that passes the next check.
        EXPECT_EQ(outer.min != c.at, c.moved) << outer.min.x << "," << outer.min.y;
        EXPECT_TRUE(shows_enough(outer.min, outer.size(), monitors));
        if (c.moved) {
            EXPECT_EQ(state.placed.at("notice"), outer.min) << "and stays there when reopened";
        }
    }
}

TEST_F(DialogFrame, AWindowThatMissedAPassOpensAnew) {
    h.run(frame(), 2);
    h.run_until_idle(frame());
    ASSERT_TRUE(state.frames.contains("notice"));
    // The count of openings lives in the context's memory under the window's id; no entry yet
    // counts as 0.
    const auto openings = [&] {
        const auto* n = h.ctx().memory().get<std::uint64_t>(notice().with("dialog-opening"));
        return n != nullptr ? *n : 0;
    };
    EXPECT_EQ(openings(), 1u);
    // Both values are planted as marks: they survive further passes of the same opening and are
    // reset by a new one, which tells the two apart.
    state.frames["notice"].lift_tries = 30;
    state.frames["notice"].owned = true;
    h.run(frame());
    EXPECT_EQ(state.frames["notice"].lift_tries, 30) << "the same opening";
    EXPECT_EQ(openings(), 1u);
    // Taking the notice out for a single pass is enough to end the opening; putting the same one
    // back then starts a second, so the count goes from 1 to 2.
    const auto kept = std::exchange(state.pending_notice, std::nullopt);
    h.run(frame());  // not asked for: closed
    state.pending_notice = kept;
    h.run(frame());
    EXPECT_EQ(state.frames["notice"].lift_tries, 0);
    EXPECT_EQ(openings(), 2u) << "its text boxes start afresh";
    EXPECT_FALSE(state.frames["notice"].owned) << "owned again only if the main window is in front now";
}

// A side that is cut adds 17 for its scroll bar to the other side: 1200 x 500 in 1000 x 700
// becomes 1000 wide and 500 + 17 = 517 high. The room still caps the result, so with both sides
// cut nothing is added, and the minimum of 120 wins over a smaller room.
TEST(DialogSize, IsHeldWithinTheRoomAndACutSideGivesTheOtherItsScrollBar) {
    const struct {
        Vec2 asked;
        std::optional<Vec2> room;
        Vec2 fitted;
    } cases[] = {
        {{400, 150}, Vec2{1000, 700}, {400, 150}},    // room enough
        {{1200, 500}, Vec2{1000, 700}, {1000, 517}},  // too wide: a horizontal bar below
        {{600, 900}, Vec2{1000, 700}, {617, 700}},    // too high: a vertical bar beside
        {{1200, 900}, Vec2{1000, 700}, {1000, 700}},  // both cut
        {{300, 300}, Vec2{80, 100}, {120, 120}},      // never below 120 pt a side
        {{1200, 900}, std::nullopt, {1200, 900}},     // no monitor known: as asked
    };
    for (const auto& c : cases)
        EXPECT_EQ(fit_dialog_size(c.asked, c.room), c.fitted) << c.asked.x << "x" << c.asked.y;
}

TEST_F(DialogFrame, AWindowTallerThanTheScreenIsCutAndItsBodyScrolls) {
    // With the window manager's caption no row is added to the height, so the window's inner size
    // can be compared with the design size directly.
    ThemeScope theme(classic_with(theme::Control::Caption, "system"));
    state.find.open.emplace();
    h.run(frame(), 2);
    h.run_until_idle(frame());
    const auto* find = h.platform().window(dialog_window_id("find"));
    ASSERT_NE(find, nullptr);
    EXPECT_EQ(find->builder.inner_size, kFindWindowSize) << "room enough on 1280 x 800";

    Harness small{{.screen = Vec2{500, 260}, .gpu = false}};
    // The second screen gets a state of its own, so no position or frame finding from the larger
    // screen carries over.
    WindowsState other;
    other.find.open.emplace();
    auto ui = [&](Ui& root) { testing::frames_update(door, other, root); };
    small.run(ui, 2);
    small.run_until_idle(ui);
    const auto* cut = small.platform().window(dialog_window_id("find"));
    ASSERT_NE(cut, nullptr);
    // The height is cut from the design size to 260 - 40 = 220, and the width grows by the
    // vertical scroll bar, so the body keeps its full width beside it.
    EXPECT_EQ(cut->builder.inner_size, (Vec2{kFindWindowSize.x + kDialogBar, 220})) << "260 less 40 high";
    // The body keeps its design size and scrolls: the wheel moves it.
    small.move({100, 100}, dialog_window_id("find")).wheel(-3, dialog_window_id("find"));
    small.run_until_idle(ui);
    const Vec2* offset = small.ctx().memory().get<Vec2>(dialog_base("find").with("pane"));
    ASSERT_NE(offset, nullptr) << "a scroll bar shows";
    EXPECT_GT(offset->y, 0);
}

}  // namespace
}  // namespace kzo::window
