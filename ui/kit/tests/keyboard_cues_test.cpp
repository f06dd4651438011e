// Access marks, the keyboard flags, Alt plus a letter and the focus ring's shapes.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>
#include <string>

#include "ui/kit/access_keys.hpp"
#include "ui/kit/controls/push_button.hpp"
#include "ui/kit/tests/kit_fixtures.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::ui {
namespace {

using kit_testing::shapes_of;
using kit_testing::ThemeScope;
using testing::Harness;

// The index counts characters of the caption without its marks, so "Save &As" gives 5, the place
// of the A in "Save As". The sixth row gives 2 although the first letter takes two bytes in UTF-8.
// A doubled mark stands for a literal "&" and a mark with nothing after it stays in the text;
// neither yields an index or a key.
TEST(AccessKeyMarks, MenuGrammar) {
    struct Case {
        const char* caption;
        const char* plain;
        std::optional<std::size_t> index;
        // The key is a string, not one character, because lower-casing can lengthen it: U+0130
        // becomes "i" plus a combining dot.
        std::optional<std::string> key;
    } cases[] = {
        {"&File", "File", 0, "f"},
        {"Save &As", "Save As", 5, "a"},
        {"Fish && Chips", "Fish & Chips", std::nullopt, std::nullopt},
        {"&One &Two", "One Two", 4, "t"},  // the last mark counts
        {"End&", "End&", std::nullopt, std::nullopt},
        {"\u00c9t&\u00c9", "\u00c9t\u00c9", 2, "\u00e9"},  // characters, not bytes
        {"&\u0130", "\u0130", 0, "i\u0307"},               // a two-character lower-case mapping
        {"Plain", "Plain", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto got = parse_access_key(c.caption);
        EXPECT_EQ(got.plain, c.plain) << c.caption;
        EXPECT_EQ(got.index, c.index) << c.caption;
        EXPECT_EQ(access_key_of(c.caption), c.key) << c.caption;
    }
}

TEST(KeyboardCues, AltShowsThemForTheRunButNotWithCtrl) {
    Harness h({.gpu = false});
    // Each call runs one frame and reads the flag after the update, so keys sent between two calls
    // take effect in the second one.
    auto shown = [&] {
        bool s = false;
        h.run([&](Ui& ui) {
            update_keyboard_cues(ui.ctx());
            s = keyboard_cues_shown(ui.ctx());
        });
        return s;
    };
    EXPECT_FALSE(shown());
    h.key(Key::C, {.alt = true, .ctrl = true});
    EXPECT_FALSE(shown()) << "AltGr is not Alt";
    h.key_down(Key::Alt, {.alt = true, .shift = true});
    EXPECT_TRUE(shown()) << "Shift does not matter";
    h.key_up(Key::Alt);
    EXPECT_TRUE(shown()) << "and they stay after Alt is released";
    theme::ResolvedTheme always = theme::classic_theme();
    always.light.flag(theme::Flag::AccessKeysAlways) = true;
    ThemeScope scope(always);
    // A new context has seen no Alt press, and its frame never calls update_keyboard_cues, so a
    // true result can come only from the palette's flag.
    Harness fresh({.gpu = false});
    bool s = false;
    fresh.run([&](Ui& ui) { s = keyboard_cues_shown(ui.ctx()); });
    EXPECT_TRUE(s) << "the palette can ask for them always";
}

TEST(KeyboardCues, AltLetterByKeyOrByText) {
    struct Case {
        const char* letter;
        std::function<void(Harness&)> input;
        bool match;
    } cases[] = {
        {"c", [](Harness& h) { h.key(Key::C, {.alt = true}); }, true},
        {"c", [](Harness& h) { h.key(Key::C, {.alt = true, .shift = true}); }, true},
        {"c", [](Harness& h) { h.key(Key::C, {.alt = true, .ctrl = true}); }, false},
        {"c", [](Harness& h) { h.key(Key::C); }, false},
        // No key name: the text the key produced with Alt, in lower case.
        {"\u0436", [](Harness& h) { h.key(Key::Other, {.alt = true}).type("\u0416"); }, true},
        {"\u0436", [](Harness& h) { h.type("\u0436"); }, false},
    };
    for (const auto& c : cases) {
        // A harness for each row keeps one row's unread events from matching in the next.
        Harness h({.gpu = false});
        c.input(h);
        bool matched = false;
        std::size_t left = 0;
        h.run([&](Ui& ui) {
            matched = take_access_key(ui.ctx(), c.letter);
            left = ui.input().events().size();
            if (matched) {
                // The second call in the same frame must fail, so one key press can set off only
                // one control.
                EXPECT_FALSE(take_access_key(ui.ctx(), c.letter)) << "removed from the input";
            }
        });
        // Letters repeat between rows, so a failure prints the row's index, found by pointer
        // distance.
        EXPECT_EQ(matched, c.match) << static_cast<int>(&c - cases);
    }
}

TEST(FocusRing, DottedDotsAndKeyboardInUse) {
    ThemeScope scope(kit_testing::classic_with(theme::Control::Focus, "dotted"));
    Harness h({.gpu = false});
    // Runs one frame and reduces each painted mesh to the whole-number position of its first
    // vertex. The set drops order and duplicates, so dots painted twice at one place compare as
    // one.
    auto dots = [&] {
        h.run([&](Ui& ui) {
            Painter p = ui.painter();
            paint_focus_ring(ui.ctx(), p, {{0, 0}, {10, 4}}, 3);
        });
        std::set<std::pair<int, int>> at;
        for (const auto& m : shapes_of<Shape::MeshS>(h.ctx())) {
            at.emplace(static_cast<int>(m.mesh->vertices[0].pos.x),
                       static_cast<int>(m.mesh->vertices[0].pos.y));
        }
        return at;
    };
    EXPECT_TRUE(dots().empty()) << "no ring before the keyboard is used";
    h.key(Key::Tab);
    // The rectangle is 10 by 4, so its last column is 9 and its last row is 3. Top and bottom each
    // have dots at x 0, 2, 4, 6 and 8; the left side adds (0,2), the right side (9,0) and (9,2),
    // which makes 13.
    const std::set<std::pair<int, int>> expected{{0, 0}, {2, 0}, {4, 0}, {6, 0}, {8, 0}, {0, 3}, {2, 3},
                                                 {4, 3}, {6, 3}, {8, 3}, {0, 2}, {9, 0}, {9, 2}};
    EXPECT_EQ(dots(), expected);
    // The press lands far from the ring: it hides the ring by ending keyboard use, not by hitting
    // anything there. F6 then brings it back, as Tab did.
    h.click({200, 200});
    EXPECT_TRUE(dots().empty()) << "a pointer press in a frame without a navigation key";
    h.key(Key::F6);
    EXPECT_FALSE(dots().empty());
}

}  // namespace
}  // namespace kzo::ui
