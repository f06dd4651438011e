// The multi-line box as a user meets it: Enter makes a new line and never presses the dialog's default
// button, the wheel and the bar scroll by whole rows, a short text never scrolls, and pasted line breaks
// stay.

#include "ui/kit/controls/multiline_box.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>

#include "ui/kit/controls/text_box.hpp"
#include "ui/kit/scroll_bars.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/kit/widget_ops.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::ui {
namespace {

using testing::Harness;

// Runs one multi-line box, 200 by 80, through typing, pasting, scrolling and selecting. Scene
// holds the text and draws the box each time the harness runs it; it is passed by reference so
// that edits last from frame to frame. Scrolling is read back as an offset under the box's name,
// "trackers", and compared with whole row heights from the same fonts. The wheel setting lies
// outside the harness, so the tests that depend on it set it first.
constexpr Rect kBox{{20, 20}, {220, 100}};
constexpr Vec2 kInside{60, 40};

// Puts a break between lines but not after the last, so 40 gives exactly 40 rows, from "tracker 0"
// to "tracker 39".
std::string many_lines(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "tracker " + std::to_string(i) + (i + 1 < n ? "\n" : "");
    return s;
}

struct Scene {
    explicit Scene(std::string t, bool e = true) : text(std::move(t)), enabled(e) {}
    std::string text;
    bool enabled;
    bool dialog_saw_enter = false;
    Response last;
    void operator()(Ui& ui) {
        last = multiline_text_box(ui, kBox, text, "trackers", enabled);
        // Asked after the box has had the key, and kept once true: Enter shows in a single frame,
        // and a later frame would otherwise wipe it out.
        dialog_saw_enter = dialog_saw_enter || enter_pressed(ui.ctx());
    }
};

TEST(MultilineBox, EnterMakesALineAndNeverReachesTheDialog) {
    Harness h;
    Scene s{"udp://one"};
    h.run(std::ref(s));
    // The click may put the caret anywhere in the line, so Ctrl+End moves it to the end before
    // Enter splits the text.
    h.click(kInside).key(Key::End, Modifiers{.ctrl = true}).key(Key::Enter).type("udp://two");
    h.run(std::ref(s), 2);
    EXPECT_EQ(s.text, "udp://one\nudp://two");
    EXPECT_FALSE(s.dialog_saw_enter);
    // Holds a Windows break and a lone carriage return; each becomes a single newline. The text
    // goes in at the caret, straight after "two".
    h.paste("a\r\nb\rc");
    h.run(std::ref(s), 2);
    EXPECT_EQ(s.text, "udp://one\nudp://twoa\nb\nc") << "pasted line breaks stay";
    EXPECT_NE(h.access_dump().find("multiline-text-input"), std::string::npos) << h.access_dump();
}

TEST(MultilineBox, TheWheelScrollsByRowsAndAShortTextNever) {
    set_wheel_scroll_lines(3);
    struct Case {
        int lines;
        bool enabled;
        float wheel;
        bool scrolls;
        // Whether a press on the track pages. A disabled box still scrolls by the wheel, but its
        // bar does not answer.
        bool bar;
    } cases[] = {
        {2, true, -2, false, false},
        {40, true, -1, true, true},
        {40, false, -1, true, false},
    };
    for (const auto& c : cases) {
        Harness h;
        Scene s{many_lines(c.lines), c.enabled};
        h.run(std::ref(s), 2);
        h.move(kInside).wheel(c.wheel);
        h.run(std::ref(s), 2);
        const float offset = multiline_scroll_offset(h.ctx(), "trackers");
        const float row = h.ctx().fonts().row_height(ui_font());
        if (c.scrolls) {
            EXPECT_FLOAT_EQ(offset, 3 * row) << "three whole rows a notch; lines " << c.lines;
        } else {
            EXPECT_EQ(offset, 0) << c.lines;
        }
        // A click on the bar's track, below its thumb, pages down when there is a bar.
        h.move({kBox.max.x - 9, kBox.max.y - 22}).press();
        // The press gets a frame of its own before the release, so the bar sees the button held
        // down.
        h.run(std::ref(s));
        h.release();
        h.run(std::ref(s), 2);
        // Measured against the offset the wheel left, not against 0.
        const bool paged = multiline_scroll_offset(h.ctx(), "trackers") > offset;
        EXPECT_EQ(paged, c.bar) << c.lines << " enabled " << c.enabled;
    }
}

TEST(MultilineBox, AWheelPageIsTheWholeRowsThatFit) {
    set_wheel_scroll_lines(kWheelPage);
    Harness h;
    Scene s{many_lines(60)};
    h.run(std::ref(s), 2);
    h.move(kInside).wheel(-1);
    h.run(std::ref(s), 2);
    // The offset is already settled, so the three-line setting can return before the check.
    set_wheel_scroll_lines(3);
    const float row = h.ctx().fonts().row_height(ui_font());
    const float view = kBox.height() - 5;
    // The view is 80 - 5 = 75 high. With rows of 16, say, four would fit and a page would be 64,
    // not 75.
    EXPECT_FLOAT_EQ(multiline_scroll_offset(h.ctx(), "trackers"), std::floor(view / row) * row);
}

TEST(MultilineBox, TheCaretStaysInViewAsItMoves) {
    Harness h;
    Scene s{many_lines(40)};
    h.run(std::ref(s), 2);
    h.click(kInside).key(Key::End, Modifiers{.ctrl = true});
    // Runs until nothing more changes, so the check does not depend on how many frames the scroll
    // takes.
    h.run_until_idle(std::ref(s));
    const float bottom = multiline_scroll_offset(h.ctx(), "trackers");
    EXPECT_GT(bottom, 0) << "Ctrl+End scrolls to the caret";
    h.type("!");
    h.run_until_idle(std::ref(s));
    // The typed mark lands after the last row, which shows that the caret itself moved and not
    // only the view.
    EXPECT_TRUE(s.text.ends_with("tracker 39!"));
    h.key(Key::Home, Modifiers{.ctrl = true});
    h.run_until_idle(std::ref(s));
    EXPECT_EQ(multiline_scroll_offset(h.ctx(), "trackers"), 0) << "Ctrl+Home scrolls back to the top";
}

TEST(MultilineBox, RightClickInsideTheSelectionKeepsIt) {
    Harness h;
    Scene s{"first line\nsecond"};
    h.run(std::ref(s));
    h.click(kInside).key(Key::A, Modifiers{.ctrl = true});
    h.run(std::ref(s), 2);
    const Id id = s.last.id;
    // The selection covers 17 characters: 10, the line break and 6. It must hold before the right
    // click, or the later check would prove nothing.
    ASSERT_EQ(saved_selection(h.ctx(), id), (TextSelection{0, s.text.size()}));
    // This point is over the first line's text, so it falls inside the selection.
    h.move({30, 25}).press(Button::Secondary).release(Button::Secondary);
    h.run(std::ref(s), 2);
    EXPECT_EQ(saved_selection(h.ctx(), id), (TextSelection{0, s.text.size()}));
    EXPECT_TRUE(edit_menu_request(h.ctx(), id));
}

}  // namespace
}  // namespace kzo::ui
