// The download-limit notice and the turn-off countdown over the fake door: how they look (access tree and
// shapes at 1 and 1.25 pixels per point, in Arabic), the countdown's rounding, what their keys, buttons and
// close boxes answer (Enter cancels the countdown; a countdown at zero turns off without input), and the
// notice held while the user is busy.

#include "app/window/dialogs/tools/turn_off_window.hpp"
#include "app/window/dialogs/tests/door_window.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "app/window/base/window_namespace.hpp"
#include "app/window/tests/fake_window_model.hpp"
#include "app/window/tests/look.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "ui/host/dialog_host.hpp"
#include "ui/kit/tests/kit_fixtures.hpp"
#include "ui/testing/golden.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::window {
namespace {

using namespace std::chrono_literals;
using namespace dialog_names;

// Two different windows are tested here, so the id is an argument and not part of the fixture.
ViewportId vp(std::string_view id) {
    return dialog_window_id(id);
}

app::LimitNotice limit_lines() {
    return {"The download limit (200 MBytes every 2 hours) has been reached.",
            "Downloads stopped and will resume automatically at 14:30."};
}

// The deadline is counted from the real steady clock at the time of the call. A negative time
// gives a countdown that is already over, which the last part of the answers test uses.
app::TurnOffCountdown counting(std::chrono::steady_clock::duration left, model::TurnOff kind) {
    app::TurnOffCountdown c;
    c.deadline = std::chrono::steady_clock::now() + left;
    c.kind = kind;
    return c;
}

// One step drives both windows. Which of them opens depends on what the test has put into the door
// beforehand: a limit notice or a countdown.
struct Windows {
    FakeWindowModel door;
    WindowsState state;
    std::function<void(Ui&)> frame() {
        return [this](Ui& root) { limit_and_turn_off_step(door, state, root); };
    }
    // The first two passes bring the window up, the focus goes to it, and two more passes let it
    // see the focus before a test presses a key.
    void open(Harness& h, std::string_view id) {
        h.run(frame(), 2);
        h.focus_window(vp(id), true);
        h.run(frame(), 2);
    }
};

TEST(TurnOffWindow, TheCountdownRoundsUpFromAMillisecond) {
    struct Case {
        // Kept in nanoseconds, so that a row can hold a part of a millisecond. The time is first
        // cut to whole milliseconds and then rounded up to seconds: 9000 ms and 500 us is cut to
        // 9000 ms and shows 9, 9001 ms shows 10, and 999 us is cut to nothing and shows 0. Times
        // below zero show 0 as well.
        std::chrono::nanoseconds left;
        std::uint64_t shown;
    } cases[] = {{30s, 30}, {9000ms + 500us, 9}, {9001ms, 10}, {500ms, 1}, {0ns, 0}, {-3s, 0}, {999us, 0}};
    for (const Case& c : cases) EXPECT_EQ(countdown_shown_seconds(c.left), c.shown) << c.left.count();
    // The sentence uses the same rounding as the bare number: 9001 ms reads as 10 seconds.
    EXPECT_EQ(countdown_text(model::TurnOff::Hibernate, 9001ms),
              "The computer will hibernate in 10 seconds.");
    EXPECT_EQ(countdown_text(model::TurnOff::Sleep, 1s), "The computer will go to sleep in 1 seconds.");
    EXPECT_EQ(countdown_text(model::TurnOff::ShutDown, 30s), "The computer will shut down in 30 seconds.");
}

void check_look(float ppp, bool arabic) {
    const testing::ArabicScope language(arabic);
    // The explicit string is needed because two character pointers can't be added. Arabic at scale
    // 1 gives "_ar_ppp1", and the file names below are built around this.
    const std::string suffix = std::string(arabic ? "_ar" : "") + (ppp == 1 ? "_ppp1" : "_ppp1.25");
    {
        // The notice gets a harness of its own, gone at the end of the block, so nothing of it is
        // left in the dumps of the countdown.
        Harness h({.native_ppp = ppp});
        Windows w;
        w.door.limit = limit_lines();
        w.open(h, "limit-notice");
        testing::expect_golden_text(h.access_dump(vp("limit-notice")),
                                    "dialogs/limit_notice" + suffix + "_access.txt");
        testing::expect_golden_text(h.shape_dump(vp("limit-notice")),
                                    "dialogs/limit_notice" + suffix + ".txt");
    }
    // The countdown's body alone, with a fixed time left: the window's own clock would make the count move.
    Harness h({.native_ppp = ppp});
    h.run(
        [](Ui& root) { (void)queue_done_dialog(root, kTurnOffSize.x, model::TurnOff::ShutDown, 30s, 0, 0); },
        2);
    // No window id is given here, because the countdown's body was drawn into the root and not
    // into a dialog window.
    testing::expect_golden_text(h.access_dump(), "dialogs/turn_off" + suffix + "_access.txt");
    testing::expect_golden_text(h.shape_dump(), "dialogs/turn_off" + suffix + ".txt");
}

TEST(TurnOffWindow, LooksAtOnePixelPerPoint) {
    check_look(1, false);
}
TEST(TurnOffWindow, LooksAtOneAndAQuarter) {
    check_look(1.25f, false);
}
TEST(TurnOffWindow, ArabicIsMirrored) {
    check_look(1, true);
}

TEST(TurnOffWindow, TheCountdownsAnswers) {
    struct Case {
        std::string name;
        std::chrono::steady_clock::duration left;
        std::function<void(Harness&)> act;
        // The whole list of answers is compared, so a second answer would fail as well as a wrong
        // one. An empty list means that the countdown goes on, and the window must then still be
        // open.
        std::vector<bool> answers;
    } cases[] = {
        {"Turn off now", 20s, [](Harness& h) { h.click_node("button:Turn off now"); }, {true}},
        {"Cancel", 20s, [](Harness& h) { h.click_node("button:Cancel"); }, {false}},
        {"Enter cancels", 20s, [](Harness& h) { h.key(Key::Enter); }, {false}},
        {"Escape cancels", 20s, [](Harness& h) { h.key(Key::Escape); }, {false}},
        {"the close box cancels", 20s, [](Harness& h) { h.close_window(vp("turn-off")); }, {false}},
        {"nothing: it keeps counting", 20s, [](Harness&) {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h({.gpu = false});
        Windows w;
        // Twenty seconds are far more than a row takes, so the time can't run out by itself and
        // add an answer of its own.
        w.door.countdown = counting(c.left, model::TurnOff::Hibernate);
        w.open(h, "turn-off");
        c.act(h);
        h.run(w.frame(), 2);
        EXPECT_EQ(w.door.turn_off_answers, c.answers);
        EXPECT_EQ(is_open(h, "turn-off"), c.answers.empty());
    }
    // Once the time is up it turns off by itself, once.
    Harness h({.gpu = false});
    Windows w;
    w.door.countdown = counting(-1s, model::TurnOff::ShutDown);
    // Three passes with the deadline already past must still give a single answer. No focus and no
    // input are involved, which is why open isn't used.
    h.run(w.frame(), 3);
    EXPECT_EQ(w.door.turn_off_answers, std::vector<bool>{true});
}

TEST(TurnOffWindow, TheNoticeClosesOnOkAndAnyEnterOrEscapeAndWaitsForABusyUser) {
    // The two key rows carry a modifier on purpose: Enter and Escape close the notice whatever
    // else is held down.
    struct Case {
        std::string name;
        std::function<void(Harness&)> act;
    } cases[] = {
        {"OK", [](Harness& h) { h.click_node("button:OK"); }},
        {"Shift+Enter", [](Harness& h) { h.key(Key::Enter, {.shift = true}); }},
        {"Ctrl+Escape", [](Harness& h) { h.key(Key::Escape, {.ctrl = true}); }},
        {"the close box", [](Harness& h) { h.close_window(vp("limit-notice")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h({.gpu = false});
        Windows w;
        w.door.limit = limit_lines();
        w.open(h, "limit-notice");
        c.act(h);
        h.run(w.frame(), 2);
        // Counted and not just noted: two passes ran after the input, and the door must hear of
        // the closing once.
        EXPECT_EQ(w.door.limit_closed, 1);
        EXPECT_FALSE(is_open(h, "limit-notice"));
    }
    Harness h({.gpu = false});
    Windows w;
    // The hold needs both to be set: it is switched on and it has a reason. The notice is already
    // waiting in the door when the first pass runs.
    w.state.hold.enabled = true;
    w.state.hold.reason = HoldReason::FullScreenGame;
    w.door.limit = limit_lines();
    h.run(w.frame(), 3);
    EXPECT_FALSE(is_open(h, "limit-notice"));
    w.state.hold.reason.reset();
    // Dated two seconds back, so the screen counts as clear for that long and the test needn't
    // sleep.
    w.state.hold.clear_since = std::chrono::steady_clock::now() - 2s;
    h.run(w.frame(), 2);
    // The notice was kept while it was held and not dropped: it opens without being put into the
    // door again.
    EXPECT_TRUE(is_open(h, "limit-notice"));
}

}  // namespace
}  // namespace kzo::window
