// Number and spin boxes as a user meets them: what typing leaves, the keys that step and where they stop
// (64-bit ends included), settling on leaving the box, the error outline, and the arrows' repetition on
// the fake clock.

#include "ui/kit/controls/number_box.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <utility>

#include "ui/kit/tests/kit_fixtures.hpp"
#include "ui/testing/harness.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::ui {
namespace {

using kit_testing::shapes_of;
using testing::Harness;

// Checks the reading of number text on its own and then number and spin boxes in use. Scene draws
// the box under test with a second one below it, and keeps the text between frames, so a test
// sends input, runs the scene and reads the text back. While a box has the focus its text may be
// empty or out of range, which the error outline shows; leaving it replaces the text with a valid
// number. Held arrows are timed by the harness's clock, which moves only when told to.
constexpr std::uint64_t kTop = std::numeric_limits<std::uint64_t>::max();
constexpr Rect kField{{20, 20}, {120, 41}};
constexpr Rect kOther{{20, 60}, {120, 81}};

struct Scene {
    Scene(std::string t, std::uint64_t lo, std::uint64_t hi, bool e = true, bool with_arrows = false)
        : text(std::move(t)), min(lo), max(hi), enabled(e), spin(with_arrows) {}
    std::string text, other = "1";
    std::uint64_t min, max;
    bool enabled, spin;
    Response last;
    void operator()(Ui& ui) {
        last = spin ? spin_box(ui, kField, text, min, max, enabled, "limit")
                    : number_box(ui, kField, text, min, max, enabled);
        // Gives Tab somewhere to go, so the first box can lose the focus.
        number_box(ui, kOther, other, 0, 10, true);
    }
};

bool error_outline(Harness& h) {
    const Rgba8 error = theme::theme_colour(theme::Role::Error);
    for (const auto& s : shapes_of<Shape::RectStroke>(h.ctx())) {
        // Needs both the error colour and the first box's exact rectangle, so an outline on the
        // other box is not counted.
        if (s.stroke.colour == error && s.rect == kField) return true;
    }
    return false;
}

// Settling and validity are separate answers: 12 in the range 5 to 10 settles to 10 but is still
// not valid. Text that is no number settles to the minimum, and so does one past the 64-bit top,
// which gives 3 here and not the maximum.
TEST(NumberBox, ParsingAndSettling) {
    struct Case {
        const char* text;
        std::uint64_t min, max, settled;
        bool valid;
    } cases[] = {
        {"", 5, 10, 5, false},
        {"+", 5, 10, 5, false},
        {"-3", 5, 10, 5, false},
        {"+7", 5, 10, 7, true},
        {"12", 5, 10, 10, false},
        {"18446744073709551615", 0, kTop, kTop, true},
        {"18446744073709551616", 3, kTop, 3, false},
        {"7", 10, 5, 10, false},  // min above max: read as max = min
        {"10", 10, 5, 10, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_int_text(c.text, c.min, c.max), c.settled) << c.text;
        EXPECT_EQ(number_text_valid(c.text, c.min, c.max), c.valid) << c.text;
    }
}

// With a maximum of 500 the box takes three digits, so the fourth 9 is dropped. The 999 that
// remains is too large: it is outlined while being edited and becomes 500 on leaving.
TEST(NumberBox, TypingKeepsDigitsAndSettlesOnLeaving) {
    struct Case {
        std::function<void(Harness&)> input;
        std::uint64_t max;
        const char* typed;
        bool outlined;
        const char* settled;
    } cases[] = {
        {[](Harness& h) { h.type("12a3"); }, 9999999, "123", false, "123"},
        {[](Harness& h) { h.paste("-5"); }, 9999999, "5", false, "5"},
        {[](Harness& h) { h.type("9999"); }, 500, "999", true, "500"},
        {[](Harness& h) { h.key(Key::Backspace); }, 500, "", true, "0"},
    };
    for (const auto& c : cases) {
        Harness h;
        Scene s("", 0, c.max);
        h.run(std::ref(s));
        h.click({50, 30});
        h.run(std::ref(s), 2);
        c.input(h);
        h.run(std::ref(s), 2);
        EXPECT_EQ(s.text, c.typed);
        EXPECT_EQ(error_outline(h), c.outlined) << c.typed;
        // Moves the focus on, and that is what settles the text.
        h.key(Key::Tab);
        h.run(std::ref(s), 2);
        EXPECT_FALSE(s.last.has_focus);
        EXPECT_EQ(s.text, c.settled) << c.typed;
        EXPECT_FALSE(error_outline(h));
    }
}

// Page keys step by 10 and arrow keys by 1, cut short at the ends: 95 becomes 100, and 3 becomes
// 0. Near the 64-bit top a plain addition would wrap round to a small number. An empty box counts
// as its minimum, so Up from 7 gives 8.
TEST(NumberBox, KeysStepAndStopAtTheEnds) {
    struct Case {
        const char* start;
        std::uint64_t min, max;
        Key key;
        bool spin;
        const char* after;
    } cases[] = {
        {"0", 0, 100, Key::Down, false, "0"},
        {"95", 0, 100, Key::PageUp, false, "100"},
        {"50", 0, 100, Key::PageDown, true, "40"},
        {"", 7, 100, Key::Up, false, "8"},
        {"18446744073709551614", 0, kTop, Key::PageUp, false, "18446744073709551615"},
        {"18446744073709551615", 0, kTop, Key::Up, true, "18446744073709551615"},
        {"3", 0, kTop, Key::PageDown, false, "0"},
        {"10", 10, 5, Key::Up, false, "10"},
    };
    for (const auto& c : cases) {
        Harness h;
        Scene s(c.start, c.min, c.max, true, c.spin);
        h.run(std::ref(s));
        h.click({50, 30});
        h.run(std::ref(s), 2);
        h.key(c.key);
        h.run(std::ref(s), 2);
        EXPECT_EQ(s.text, c.after) << c.start << " " << key_name(c.key);
        EXPECT_TRUE(s.last.has_focus) << "Up and Down stay with the box";
    }
}

TEST(NumberBox, ADisabledBoxShowsNoOutlineAndItsArrowsDoNothing) {
    Harness h;
    // Empty text is not valid for 1 to 10, so an enabled box would be outlined here.
    Scene s("", 1, 10, false, true);
    h.run(std::ref(s), 2);
    EXPECT_FALSE(error_outline(h));
    h.move({kField.max.x - 9, 24}).press();
    h.run(std::ref(s), 2);
    h.release();
    h.run(std::ref(s), 2);
    // Neither stepped by the press nor settled to the minimum of 1.
    EXPECT_EQ(s.text, "");
    const std::string dump = h.access_dump();
    EXPECT_NE(dump.find("button \"Increase\" disabled"), std::string::npos) << dump;
}

TEST(SpinBox, HoldingAnArrowRepeatsOnTheClock) {
    Harness h;
    Scene s("0", 0, 1000, true, true);
    h.run(std::ref(s));
    // In the upper half of the box, where the increasing arrow is; y 37, used at the end, is in
    // the lower half.
    const Vec2 up{kField.max.x - 9, 24};
    h.move(up).press();
    h.run(std::ref(s));
    EXPECT_EQ(s.text, "1") << "fires on the press";
    // The times add up from the press: 390 ms is just short of the first repeat, 410 is past it,
    // 450 brings the next and 500 the one after. No run is needed in between, as advancing the
    // clock is enough for the steps to show.
    h.advance(std::chrono::milliseconds(390));
    EXPECT_EQ(s.text, "1");
    h.advance(std::chrono::milliseconds(20));
    EXPECT_EQ(s.text, "2") << "again after 0.4 s";
    h.advance(std::chrono::milliseconds(40));
    EXPECT_EQ(s.text, "3") << "then every 0.05 s";
    h.advance(std::chrono::milliseconds(50));
    EXPECT_EQ(s.text, "4");
    h.move({50, 30});
    h.run(std::ref(s));
    // Long enough for four repeats, had the pointer stayed on the arrow.
    h.advance(std::chrono::milliseconds(200));
    EXPECT_EQ(s.text, "4") << "off the arrow: no steps, the press kept";
    h.move(up);
    h.run(std::ref(s));
    // Only asks that stepping has resumed, without fixing how many steps are made on return.
    EXPECT_NE(s.text, "4") << "back on it: steps again";
    h.release();
    h.run(std::ref(s));
    const std::string held = s.text;
    // Longer than the first delay, so a repeat that outlived the release would show.
    h.advance(std::chrono::milliseconds(500));
    EXPECT_EQ(s.text, held);
    h.move({kField.max.x - 9, 37}).press().release();
    h.run(std::ref(s), 2);
    EXPECT_EQ(std::stoull(s.text), std::stoull(held) - 1) << "Decrease";
}

}  // namespace
}  // namespace kzo::ui
