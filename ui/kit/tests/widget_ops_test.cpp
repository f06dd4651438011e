// The shared widget operations: Enter tested and consumed by its modifiers, focus handed on from a widget
// that became disabled, names without marks, and the inner span of a dialog's content.

#include "ui/kit/widget_ops.hpp"

#include <gtest/gtest.h>

#include "ui/kit/controls/push_button.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/tests/kit_fixtures.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::ui {
namespace {

using kit_testing::LanguageScope;
using testing::Harness;

// The two operations treat modifiers differently. enter_pressed wants none at all, while
// consume_key_press leaves out just Ctrl, so Enter with Shift or Alt is not a press but is still
// removed.
TEST(WidgetOps, EnterByModifiers) {
    struct Case {
        Modifiers press;
        bool shift_still_held;
        bool pressed;
        bool consumed;
    } cases[] = {
        {{}, false, true, true},
        {{.ctrl = true}, false, false, false},
        {{.shift = true}, true, false, true},
        {{.alt = true}, false, false, true},
    };
    for (const auto& c : cases) {
        Harness h({.gpu = false});
        // Here Shift goes down as a key of its own and is not released before the pass runs.
        if (c.shift_still_held) {
            h.key_down(Key::Shift, {.shift = true}).key_down(Key::Enter, {.shift = true});
        } else {
            h.key(Key::Enter, c.press);
        }
        bool pressed = false, consumed = false, again = true;
        h.run([&](Ui& ui) {
            // enter_pressed has to come first: it reads the event without taking it, and the
            // consuming call after it would leave nothing to find. The second consuming call shows
            // that the event is really gone.
            pressed = enter_pressed(ui.ctx());
            consumed = consume_key_press(ui.ctx(), Key::Enter, ui.viewport());
            again = consume_key_press(ui.ctx(), Key::Enter, ui.viewport());
        });
        // The case's index in the table, to tell failures apart.
        const int line = static_cast<int>(&c - cases);
        EXPECT_EQ(pressed, c.pressed) << line;
        EXPECT_EQ(consumed, c.consumed) << line;
        EXPECT_FALSE(again) << line;
    }
}

// The focus must not stay on a button that can no longer be used, nor be lost; it goes to the
// button after it.
TEST(WidgetOps, DisabledWidgetHandsTheFocusOn) {
    Harness h({.gpu = false});
    bool middle_enabled = true;
    const Rect rects[] = {{{10, 10}, {80, 31}}, {{10, 40}, {80, 61}}, {{10, 70}, {80, 91}}};
    auto body = [&](Ui& ui) {
        push_button(ui, rects[0], "One", ButtonKind::Normal, false);
        push_button(ui, rects[1], "Two", middle_enabled ? ButtonKind::Normal : ButtonKind::Disabled, false);
        push_button(ui, rects[2], "Three", ButtonKind::Normal, false);
    };
    h.run(body);
    h.click(rects[1].centre());
    h.run(body);
    // Drawn to by nobody: it supplies the root scope from which widget_id derives the same ids as
    // the buttons in the scene.
    Ui root(h.ctx(), Context::root(), {}, {});
    ASSERT_EQ(h.ctx().focused(), widget_id(root, "button", rects[1]));
    middle_enabled = false;
    // Two passes run before the check, so the handover may take effect in either.
    h.run(body);
    h.run(body);
    EXPECT_EQ(h.ctx().focused(), widget_id(root, "button", rects[2])) << "the next, as Tab would";
}

// The detail is joined with a comma when there is one. The "&" in "R&D.pdf" must survive, as a
// file name is not a caption with access marks.
TEST(WidgetOps, ListOptionsAreNamedByLabelAndDetail) {
    struct Case {
        const char* label;
        const char* detail;
        const char* name;
    } cases[] = {{"setup.exe", "12 MB", "setup.exe, 12 MB"},
                 {"notes.txt", "", "notes.txt"},
                 {"R&D.pdf", "", "R&D.pdf"}};
    for (const auto& c : cases) {
        Harness h({.gpu = false});
        Response r;
        h.run([&](Ui& ui) {
            r = ui.interact({{0, 0}, {100, 20}}, Id::from("row"), Sense::button());
            // Position 2 counts from zero, so the option is announced as 3 of 5.
            describe_list_option(ui.ctx(), r, 2, c.label, c.detail, true, 5);
        });
        const auto* node = h.ctx().access().find(Context::root(), r.id);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->label, c.name);
        EXPECT_EQ(node->role, Role::ListBoxOption);
        EXPECT_EQ(node->selected, true);
        EXPECT_EQ(node->pos_in_set, (std::pair<int, int>{3, 5}));
    }
}

// A doubled mark becomes one "&" and a single one vanishes, even before a space or at the end,
// which is why "Tom" is followed by two spaces.
TEST(WidgetOps, NamesAndSpans) {
    EXPECT_EQ(without_access_marks("&Save && close"), "Save & close");
    EXPECT_EQ(without_access_marks("Tom & Jerry&"), "Tom  Jerry");
    EXPECT_EQ(mirror_rect(10, 410), (std::pair<float, float>{16, 404}));
    LanguageScope ar("ar");
    MirrorScope span(0, 500);  // axis 500
    // Mirrored about 500, 10..410 becomes 90..490, and the inset of 6 on either side then gives
    // 96..484.
    EXPECT_EQ(mirror_rect(10, 410), (std::pair<float, float>{96, 484}));
}

}  // namespace
}  // namespace kzo::ui
