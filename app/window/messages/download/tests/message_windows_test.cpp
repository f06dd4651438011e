// The message windows in the real dialog host, pass by pass: how they look (access tree, shapes and
// pictures, left to right and in Arabic), what dismisses or answers them, and how a longer text makes the
// window taller from the next pass on.

#include "app/window/messages/download/message_windows.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/window/base/window_namespace.hpp"
#include "app/window/messages/download/tests/message_windows_fixture.hpp"
#include "app/window/tests/look.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "ui/kit/tests/kit_fixtures.hpp"
#include "ui/testing/golden.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::window {
namespace {

using dialog_testing::Notice;
using dialog_testing::Question;
using testing::Harness;

// Holds the opener by reference, so the object must outlive the returned function, and changes a
// test makes to its fields show in the next pass.
template <class D>
std::function<void(Ui&)> fn(D& d) {
    return [&d](Ui& root) { d(root); };
}

// The window has to exist before it can be given the focus, hence the passes before focus_window.
// Running until idle then lets any recorded growth settle before the test acts.
template <class D>
void open_window(Harness& h, D& d) {
    h.run(fn(d), 2);
    h.focus_window(d.id(), true);
    h.run_until_idle(fn(d));
}

void check_notice_look(float ppp, bool arabic) {
    // Set before the harness is made and kept to the end of the function, so all passes and the
    // comparison run in the same language.
    const testing::ArabicScope language(arabic);
    Harness h({.native_ppp = ppp});
    Notice n;
    if (arabic) {
        n.title = "\u062a\u0646\u0628\u064a\u0647";  // "notice"
        n.message = "\u062a\u0639\u0630\u0651\u0631 \u0646\u0642\u0644 \u0627\u0644\u0645\u0644\u0641.";
    }
    open_window(h, n);
    const std::string name = testing::look_name("dialogs/ok_dialog", ppp, arabic);
    testing::expect_look(h, n.id(), name);
}

TEST(OkDialog, LooksAtOnePixelPerPoint) {
    check_notice_look(1, false);
}
TEST(OkDialog, LooksAtOneAndAQuarter) {
    check_notice_look(1.25f, false);
}
TEST(OkDialog, ArabicIsMirroredAtOnePixelPerPoint) {
    check_notice_look(1, true);
}
TEST(OkDialog, ArabicIsMirroredAtOneAndAQuarter) {
    check_notice_look(1.25f, true);
}

// Each case gets its own harness and notice, since an answer from an earlier case would otherwise
// still be set. The modifier cases matter because this window accepts Enter and Escape with any
// modifier held.
TEST(OkDialog, EnterEscapeOkAndTheCloseBoxDismiss) {
    struct Case {
        const char* what;
        std::function<void(Harness&, const Notice&)> act;
        bool closed;
    } cases[] = {
        {"Enter", [](Harness& h, const Notice&) { h.key(Key::Enter); }, false},
        {"Shift+Enter", [](Harness& h, const Notice&) { h.key(Key::Enter, {.shift = true}); }, false},
        {"Escape", [](Harness& h, const Notice&) { h.key(Key::Escape); }, false},
        {"Ctrl+Escape", [](Harness& h, const Notice&) { h.key(Key::Escape, {.ctrl = true}); }, false},
        {"OK", [](Harness& h, const Notice&) { h.click_node("button:OK"); }, false},
        {"close box", [](Harness& h, const Notice& n) { h.close_window(n.id()); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Harness h({.gpu = false});
        Notice n;
        open_window(h, n);
        // Opening and focusing must not answer by themselves, or the check after the input would
        // prove nothing.
        ASSERT_FALSE(n.answer);
        c.act(h, n);
        h.run(fn(n));
        EXPECT_EQ(n.answer, OkAnswer::Dismissed);
        EXPECT_EQ(n.closed, c.closed);
    }
}

TEST(OkDialog, AnotherKeyOrAClickBesideOkKeepsItOpen) {
    Harness h({.gpu = false});
    Notice n;
    open_window(h, n);
    // The OK button covers x 93.5 to 166.5 and y 47 to 68, so a click at 20, 70 misses it on both
    // axes.
    h.key(Key::Space).type("x").click({20, 70}, n.id());
    h.run_until_idle(fn(n));
    EXPECT_FALSE(n.answer);
}

TEST(OkDialog, ThreeLinesRecordTwentySixPointsAndTheNextPassIsTaller) {
    Harness h({.gpu = false});
    Notice n;
    n.message = "First line\nSecond line\nThird line";
    // A single pass: the body records (3 - 1) x 13 = 26, but the opener had read the height before
    // that and still asked for 80.
    h.run(fn(n));
    EXPECT_EQ(grown_height(h.ctx(), "notice"), 26.0f);
    EXPECT_EQ(n.asked.y, 80);
    EXPECT_TRUE(h.ctx().pass_wanted()) << "a pass is asked for, so the opener sees the new height";
    // Exactly one more pass is needed. It asks for 80 + 26 = 106 and records nothing new, so no
    // further pass follows.
    EXPECT_EQ(h.run_until_idle(fn(n)), 1);
    EXPECT_EQ(n.asked.y, 106);
    h.run(fn(n));
    EXPECT_EQ(h.ctx().info(n.id())->inner->height(), 106);
    const AccessNode* ok = h.ctx().access().query(n.id(), "button:OK");
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->bounds.min.y, 47 + 26) << "the button moved down by the same amount";
    // A text that fits one line again gives the height back.
    n.message = "One line";
    // The first of these passes still asks for the tall window and records 0; the following ones
    // ask for 80 again.
    h.run(fn(n), 3);
    EXPECT_EQ(grown_height(h.ctx(), "notice"), 0.0f);
    EXPECT_EQ(h.ctx().info(n.id())->inner->height(), 80);
}

TEST(OkDialog, ALongMessageWrapsInsideTheWindow) {
    Harness h({.gpu = false});
    Notice n;
    n.message = "The file could not be moved to the folder you chose, because another program holds it open.";
    open_window(h, n);
    const float grown = grown_height(h.ctx(), "notice").value_or(0);
    // At least 26 points means that the text took three lines or more in a window planned for one.
    EXPECT_GE(grown, 26.0f);
    // Growth comes in whole lines of 13 points, so a remainder would mean that something else was
    // added.
    EXPECT_EQ(static_cast<int>(grown) % 13, 0);
    for (const auto& s : h.ctx().shapes(n.id())->shapes) {
        if (const auto* t = std::get_if<Shape::Text>(&s.what)) {
            const Rect r = Rect::from_size(t->pos, t->block->rect.size());
            // The message is wrapped 16 points inside each edge; the half point allows for
            // rounding in the text's measured width.
            EXPECT_LE(r.max.x, n.width - 16 + 0.5f) << t->block->text;
            EXPECT_GE(r.min.x, 16.0f) << t->block->text;
        }
    }
}

TEST(YesNoDialog, NamesItsButtonsAndDrawsNoAsTheDefault) {
    Harness h({.gpu = false});
    Question q;
    open_window(h, q);
    testing::expect_golden_text(h.access_dump(q.id()), "dialogs/yes_no_dialog_ppp1_access.txt");
    testing::expect_golden_text(h.shape_dump(q.id()), "dialogs/yes_no_dialog_ppp1.txt");
}

TEST(YesNoDialog, AnswersFromButtonsAndKeys) {
    struct Case {
        const char* what;
        std::function<void(Harness&, const Question&)> act;
        YesNoAnswer answer;
    } cases[] = {
        {"Enter answers No, the default", [](Harness& h, const Question&) { h.key(Key::Enter); },
         YesNoAnswer::No},
        {"Escape", [](Harness& h, const Question&) { h.key(Key::Escape); }, YesNoAnswer::No},
        {"Yes", [](Harness& h, const Question&) { h.click_node("button:Yes"); }, YesNoAnswer::Yes},
        {"No", [](Harness& h, const Question&) { h.click_node("button:No"); }, YesNoAnswer::No},
        {"close box", [](Harness& h, const Question& q) { h.close_window(q.id()); }, YesNoAnswer::No},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Harness h({.gpu = false});
        Question q;
        open_window(h, q);
        ASSERT_FALSE(q.answer);
        c.act(h, q);
        h.run(fn(q));
        EXPECT_EQ(q.answer, c.answer);
    }
}

// The opposite of the notice, which Shift+Enter dismisses: a question is answered only by a plain
// Enter.
TEST(YesNoDialog, EnterWithAModifierAnswersNothing) {
    Harness h({.gpu = false});
    Question q;
    open_window(h, q);
    h.key(Key::Enter, {.ctrl = true});
    h.run(fn(q));
    EXPECT_FALSE(q.answer);
}

// The question is planned for four lines, so six give (6 - 4) x 13 = 26, added to the window's
// height and to both buttons' tops.
TEST(YesNoDialog, SixLinesRecordTwentySixPointsAndMoveTheButtons) {
    Harness h({.gpu = false});
    Question q;
    q.message = "1\n2\n3\n4\n5\n6";
    open_window(h, q);
    EXPECT_EQ(grown_height(h.ctx(), "torrent-file-permission"), 26.0f);
    EXPECT_EQ(h.ctx().info(q.id())->inner->height(), 112 + 26);
    EXPECT_EQ(h.ctx().access().query(q.id(), "button:Yes")->bounds.min.y, 77 + 26);
    EXPECT_EQ(h.ctx().access().query(q.id(), "button:No")->bounds.min.y, 77 + 26);
}

TEST(GrowByLines, RecordsOnlyAChange) {
    Harness h({.gpu = false});
    Context& ctx = h.ctx();
    // Uses up the passes a new harness wants, so that a pass wanted later can only come from
    // grow_by_lines.
    h.run_until_idle([](Ui&) {});
    ASSERT_FALSE(ctx.pass_wanted());
    grow_by_lines(ctx, "w", 0, 2);
    EXPECT_FALSE(grown_height(ctx, "w")) << "nothing recorded and 0 to record: nothing happens";
    EXPECT_FALSE(ctx.pass_wanted());
    // Three lines over the base: 3 x 13 = 39, which differs from the 0 assumed so far and is
    // therefore recorded.
    grow_by_lines(ctx, "w", 5, 2);
    EXPECT_EQ(grown_height(ctx, "w"), 39.0f);
    EXPECT_TRUE(ctx.pass_wanted());
    h.run_until_idle([](Ui&) {});
    ASSERT_FALSE(ctx.pass_wanted());
    grow_by_lines(ctx, "w", 5, 2);
    EXPECT_FALSE(ctx.pass_wanted()) << "the same height again asks for no pass";
    // One line under the base counts as 0, not -13. It is recorded this time because 39 was there
    // before, whereas the first call had nothing to replace.
    grow_by_lines(ctx, "w", 1, 2);
    EXPECT_EQ(grown_height(ctx, "w"), 0.0f) << "fewer lines than the base record 0 over an earlier height";
    EXPECT_FALSE(grown_height(ctx, "other"));
}

// Calls grow_window directly, without the line count, to pin its rounding: 12.2 becomes 13 and
// even 0.01 takes a whole point, so a window is not left a fraction too short.
TEST(GrowByLines, GrowWindowRoundsUpAndNeverBelowZero) {
    Harness h({.gpu = false});
    struct Case {
        float asked, recorded;
    } cases[] = {{12.2f, 13}, {13, 13}, {-5, 0}, {0.01f, 1}};
    for (const Case& c : cases) {
        // The cases share one name, so each replaces the height of the one before: the -5 must
        // bring a recorded 13 down to 0.
        grow_window(h.ctx(), "w", c.asked);
        EXPECT_EQ(grown_height(h.ctx(), "w"), c.recorded) << c.asked;
    }
}

}  // namespace
}  // namespace kzo::window
