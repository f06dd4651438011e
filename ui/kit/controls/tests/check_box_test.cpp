// The check box as a user meets it: what toggles it, its caption fitted to the room, its mirrored place
// and what assistive technology is told.

#include "ui/kit/controls/check_box.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ui/kit/controls/radio_button.hpp"
#include "ui/kit/controls/text_box.hpp"
#include "ui/kit/snapped.hpp"
#include "ui/testing/golden.hpp"
#include "ui/theme/builtin_themes.hpp"

#include "ui/core/scroll_area.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/tab_strip.hpp"
#include "ui/kit/tests/kit_fixtures.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/kit/widget_ops.hpp"
#include "ui/testing/harness.hpp"
#include "ui/theme/colour_maths.hpp"

namespace kzo::ui {
namespace {

using kit_testing::LanguageScope;
using kit_testing::shapes_of;
using testing::Harness;

// Drives the check box, and the radio button and tab strip where they share a behaviour, through a
// harness that runs a scene frame by frame. A scene is a function that draws the widgets; input is
// sent between runs, and the next run shows its effect in the caller's variables, the recorded
// shapes and the access tree. Most scenes need no GPU, since they read shapes and not pixels; the
// comparison of built-in themes takes screenshots and is skipped without OpenGL. Theme, language,
// dark mode and text size reach beyond one harness, so they are set before the frames that depend
// on them and put back afterwards.
constexpr Vec2 kBox{20, 30};

TEST(CheckBox, WhatTogglesIt) {
    struct Case {
        const char* what;
        bool enabled;
        // The keyboard cases need the box focused, and a click is what focuses it here.
        bool focus_first;
        std::function<void(Harness&)> input;
        bool toggled;
        // Whether Enter is still there for the dialog after the box has had its turn: the box
        // neither toggles on Enter nor uses it up.
        bool dialog_enter;
    } cases[] = {
        {"primary click", true, false,
         [](Harness& h) {
             h.click(kBox + Vec2{5, 5});
         },
         true, false},
        {"click on the caption", true, false,
         [](Harness& h) {
             // The caption starts 16 to the right of the box's left edge, so an offset of 22 lands
             // on the text and not on the box.
             h.click(kBox + Vec2{22, 5});
         },
         true, false},
        {"secondary click", true, false,
         [](Harness& h) {
             h.move(kBox + Vec2{5, 5}).press(Button::Secondary).release(Button::Secondary);
         },
         false, false},
        {"space", true, true, [](Harness& h) { h.key(Key::Space); }, true, false},
        {"enter", true, true, [](Harness& h) { h.key(Key::Enter); }, false, true},
        {"disabled click", false, false,
         [](Harness& h) {
             h.click(kBox + Vec2{5, 5});
         },
         false, false},
    };
    for (const auto& c : cases) {
        Harness h({.gpu = false});
        bool checked = false, dialog_enter = false;
        auto body = [&](Ui& ui) {
            check_box(ui, kBox.x, kBox.y, checked, "Remember", c.enabled);
            // Asked after the box is drawn in the same frame, so it sees only what the box has
            // left. It is overwritten by each frame, which is why it is checked before the extra
            // run below.
            dialog_enter = enter_pressed(ui.ctx());
        };
        // The box has to be laid out once before a click can find it.
        h.run(body);
        if (c.focus_first) {
            h.click(kBox + Vec2{5, 5});
            h.run(body);
            ASSERT_TRUE(checked);
            // The focusing click has also ticked the box, so the value is cleared to let the key's
            // own effect show.
            checked = false;
        }
        c.input(h);
        h.run(body);
        EXPECT_EQ(checked, c.toggled) << c.what;
        EXPECT_EQ(dialog_enter, c.dialog_enter) << c.what;
        if (!c.enabled) {
            EXPECT_FALSE(h.ctx().focused()) << c.what;
        }
        // A frame with no new input must change nothing; a toggle handled twice would flip the
        // value back.
        h.run(body);
        EXPECT_EQ(checked, c.toggled) << c.what << ": once";
    }
}

TEST(CheckBox, AccessNodeAndDisabledLook) {
    Harness h({.gpu = false});
    bool checked = true;
    // The ampersand marks the caption's access key and is left out of the name that assistive
    // technology gets.
    h.run([&](Ui& ui) { check_box(ui, kBox.x, kBox.y, checked, "&Remember"); });
    EXPECT_NE(h.access_dump().find("check-box \"Remember\" checked"), std::string::npos) << h.access_dump();
    checked = false;
    h.run([&](Ui& ui) { check_box(ui, kBox.x, kBox.y, checked, "Remember", false); });
    EXPECT_NE(h.access_dump().find("unchecked disabled"), std::string::npos) << h.access_dump();
    // The shapes are those of the latest frame, so the ticked box drawn earlier does not count
    // here.
    EXPECT_TRUE(shapes_of<Shape::RectFill>(h.ctx()).empty()) << "no fill when disabled and unchecked";
    const auto texts = shapes_of<Shape::Text>(h.ctx());
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].fallback, theme::theme_colour(theme::Role::TextDisabled));
}

// The caption is cut at whichever comes first: 6 before the right edge of the 300-wide root, which
// is 294, or 5 before the given limit. A limit of 100 gives 95; a limit of 1000 lies beyond the
// root, so 294 holds again.
TEST(CheckBox, CaptionEndsBeforeTheClipOrTheLimit) {
    const std::string caption = "Start the queued downloads again whenever the program starts";
    struct Case {
        // An x coordinate and not a width: with the caption starting at 36, a limit of 100 leaves
        // it 59 points.
        std::optional<float> limit;
        float edge;
    } cases[] = {{std::nullopt, 294}, {100, 95}, {1000, 294}};
    for (const auto& c : cases) {
        Harness h({.gpu = false, .root_size = {300, 200}});
        bool checked = false;
        Response r;
        h.run([&](Ui& ui) { r = check_box(ui, kBox.x, kBox.y, checked, caption, true, c.limit); });
        const auto texts = shapes_of<Shape::Text>(h.ctx());
        ASSERT_EQ(texts.size(), 1u);
        const std::string shown = texts[0].block->text;
        EXPECT_TRUE(shown.ends_with("...")) << shown;
        // The right end is worked out from the shown text's own width, added to the caption's
        // start at 36.
        const float right = kBox.x + 16 + text_width(h.ctx(), ui_font(), shown);
        EXPECT_LE(right, c.edge);
        // Guards the other side: a caption cut far too early would also pass the check above.
        EXPECT_GT(right, c.edge - 12) << "no more shortened than needed";
        // The part cut off stays reachable, because the hover text carries the whole caption.
        EXPECT_EQ(hover_text(h.ctx(), r.id), caption);
    }
}

// A caption that does not fit goes on over a second line under the first, the box beside the first; a
// click anywhere on the caption toggles it; only what a second line cannot hold is shortened.
TEST(CheckBox, ALongCaptionWrapsOntoASecondLine) {
    struct Case {
        const char* caption;
        int lines;
        bool shortened;
    } cases[] = {
        {"Remember", 1, false},
        {"Start the queued downloads again whenever the program starts", 2, false},
        {"Start the queued downloads again whenever the program starts, and once more each time the "
         "computer wakes up from sleep or comes back online",
         2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        Harness h({.gpu = false, .root_size = {300, 200}});
        bool checked = false;
        WrappedCheck w;
        auto body = [&](Ui& ui) { w = wrapping_check_box(ui, kBox.x, kBox.y, checked, c.caption); };
        h.run(body);
        EXPECT_EQ(w.lines, c.lines);
        const auto texts = shapes_of<Shape::Text>(h.ctx());
        ASSERT_EQ(texts.size(), static_cast<std::size_t>(c.lines));
        // The painted lines are joined with one space, which stands for the space lost at the line
        // break, so an unshortened caption must come back exactly.
        std::string painted;
        for (const auto& t : texts) {
            // The same right edge of 294 as for a single line, with half a point allowed for
            // rounding.
            EXPECT_LE(t.pos.x + t.block->rect.width(), 294.5f) << t.block->text;
            EXPECT_NEAR(t.pos.x, kBox.x + 16, 1.0f);
            painted += (painted.empty() ? "" : " ") + t.block->text;
        }
        if (c.lines == 2) {
            EXPECT_NEAR(texts[1].pos.y - texts[0].pos.y, caption_line(), 0.5f);
        }
        EXPECT_EQ(painted.ends_with("..."), c.shortened) << painted;
        if (!c.shortened) {
            EXPECT_EQ(painted, c.caption);
        }
        // A wrapped caption that fits gets no hover text, since nothing is hidden; value_or turns
        // that absence into the empty string expected here.
        EXPECT_EQ(hover_text(h.ctx(), w.response.id).value_or(""), c.shortened ? c.caption : "");
        // The access name is the full caption even where the second line ends in dots.
        EXPECT_NE(h.access_dump().find("check-box \"" + std::string(c.caption) + "\""), std::string::npos);
        // The last line's middle, under the box: a click there toggles.
        h.click({kBox.x + 40, kBox.y + 6 + caption_line() * static_cast<float>(c.lines - 1)});
        h.run_until_idle(body);
        EXPECT_TRUE(checked);
    }
}

// At a larger text size the second line of a wrapped caption sits below the first, not over it, and a
// click on it still toggles the box.
TEST(CheckBox, ASecondLineStaysClearOfTheFirstAtEveryTextSize) {
    // The text size is not tied to a harness, so the starting value is kept here and put back
    // after the loop.
    const std::uint16_t before = text_size_percent();
    for (const std::uint16_t percent : {100, 150, 200}) {
        SCOPED_TRACE(percent);
        set_text_size_percent(percent);
        Harness h({.gpu = false, .root_size = {300, 200}});
        // Has to come after the size is set and before the first frame, so that the captions are
        // measured at the new size.
        apply_text_styles(h.ctx());
        bool checked = false;
        auto body = [&](Ui& ui) {
            (void)wrapping_check_box(ui, kBox.x, kBox.y, checked,
                                     "Start the queued downloads again whenever the program starts");
        };
        h.run(body);
        const auto texts = shapes_of<Shape::Text>(h.ctx());
        ASSERT_EQ(texts.size(), 2u);
        // A text block's rectangle is relative to the text's position; both are moved to screen
        // coordinates before they are compared.
        const Rect first = texts[0].block->rect.translated(texts[0].pos);
        const Rect second = texts[1].block->rect.translated(texts[1].pos);
        // The line boxes take in a little leading: at most a tenth of a line is shared.
        EXPECT_LE(first.max.y - second.min.y, 0.1f * first.height()) << "the lines overlap";
        // Aims at the line as painted, because a fixed offset would miss it once the text size
        // changes the spacing.
        h.click(second.centre());
        h.run_until_idle(body);
        EXPECT_TRUE(checked);
    }
    set_text_size_percent(before);
}

// Scrolls a focused box about and expects its id, and with it the focus, to hold. If the id
// followed the position on screen, each new offset would make a different widget and the focus
// would be lost.
TEST(CheckBox, FocusSurvivesScrolling) {
    Harness h({.gpu = false});
    bool checked = false;
    Response r;
    float offset = 0;
    auto body = [&](Ui& ui) {
        ScrollOptions options;
        options.forced_offset = Vec2{0, offset};
        options.content_size = Vec2{200, 600};
        scroll_area(ui, {{0, 0}, {200, 100}}, Id::from("pane"), options, [&](Ui& inner) {
            // The content's origin moves with the scrolling, so the box stays at (10, 40) in the
            // content while its place on screen changes: at an offset of 25 it is drawn at y 15.
            const Vec2 at = inner.max_rect().min + Vec2{10, 40};
            r = check_box(inner, at.x, at.y, checked, "Remember");
        });
    };
    h.run(body);
    h.click({15, 45});
    h.run(body);
    ASSERT_TRUE(checked);
    const Id before = r.id;
    for (float scrolled : {10.0f, 25.0f, 0.0f}) {
        // The scene reads this variable by reference, so it must change before the run.
        offset = scrolled;
        h.run(body);
        EXPECT_EQ(r.id, before) << "ids come from unscrolled design coordinates";
        EXPECT_TRUE(r.has_focus) << scrolled;
    }
    // Uses the focus instead of only reading it: the key reaches the box without another click and
    // unticks it.
    h.key(Key::Space);
    h.run(body);
    EXPECT_FALSE(checked);
}

TEST(CheckBox, MirroredBoxAndBreezeColours) {
    // Mirroring needs a right-to-left language, so this scope comes before anything is drawn.
    LanguageScope ar("ar");
    Harness h({.gpu = false});
    bool checked = false;
    h.run([&](Ui& ui) {
        MirrorScope span(0, 400);
        check_box(ui, 20, 30, checked, "Remember");
    });
    const auto fills = shapes_of<Shape::RectFill>(h.ctx());
    ASSERT_EQ(fills.size(), 1u);
    // The span is 0 to 400, so an x becomes 400 - x: the box from 20 to 33 lands at 367 to 380,
    // its edges trading places. The height is untouched.
    EXPECT_EQ(fills[0].rect, (Rect{{367, 30}, {380, 43}}));
    const auto texts = shapes_of<Shape::Text>(h.ctx());
    ASSERT_EQ(texts.size(), 1u);
    // Unmirrored, the caption would start at 20 + 16 = 36; mirrored, it ends at 400 - 36 = 364.
    EXPECT_NEAR(texts[0].pos.x + texts[0].block->rect.width(), 364, 0.5f)
        << "the caption ends at a - (x + 16)";
    // Colours do not depend on the mirror: breeze's hot border and its checked fill.
    const auto hot = breeze_check_colours(WidgetState::Hot, false);
    EXPECT_EQ(hot.border, theme::theme_colour(theme::Role::CheckOnHot));
    const auto on = breeze_check_colours(WidgetState::Normal, true);
    EXPECT_EQ(on.fill, theme::mix_colours(theme::theme_colour(theme::Role::Check),
                                          theme::theme_colour(theme::Role::CheckOn), 0.3f));
    EXPECT_EQ(on.border, theme::theme_colour(theme::Role::CheckOn));
}

// A text box just under a check box, a radio button or a tab is named by its caption, the whole caption when
// only part of it was shown.
TEST(CheckBox, ATextBoxUnderTheCaptionIsNamedByIt) {
    // Ends in a colon, which the expected names drop: they are this text without its last
    // character.
    const std::string cut = "Open the following file when the whole queue of downloads is done:";
    const TabSpec tabs[] = {{"General", 0, 64, 2, 62}, {"Speed", 64, 124, 66, 122}};
    struct Case {
        const char* what;
        std::function<void(Ui&)> mark;
        float box_top;
        std::string name;
    } cases[] = {
        {"check box",
         [](Ui& ui) {
             bool on = false;
             check_box(ui, kBox.x, kBox.y, on, "Open the following file when done:");
         },
         kBox.y + 18, "Open the following file when done"},
        {"shortened caption",
         [&](Ui& ui) {
             bool on = false;
             // The limit of 150 cuts the caption on screen, yet the text box must be named by the
             // uncut text.
             check_box(ui, kBox.x, kBox.y, on, cut, true, 150);
         },
         kBox.y + 18, cut.substr(0, cut.size() - 1)},
        {"radio button", [](Ui& ui) { radio_button(ui, kBox.x, kBox.y, true, "Save to:"); }, kBox.y + 18,
         "Save to"},
        {"caption on two lines",
         [&](Ui& ui) {
             bool on = false;
             wrapping_check_box(ui, kBox.x, kBox.y, on, cut);
         },
         kBox.y + 18 + caption_line(), cut.substr(0, cut.size() - 1)},
        {"chosen tab",
         [&](Ui& ui) {
             (void)tab_strip(ui, {10, 10}, {{10, 10}, {290, 150}}, tabs, 0);
         },
         40, "General"},
    };
    for (const auto& c : cases) {
        Harness h({.gpu = false, .root_size = {300, 200}});
        std::string text;
        Response box;
        auto scene = [&](Ui& ui) {
            // The caption is drawn before the text box in the same frame, so it is already known
            // when the box looks for a name.
            c.mark(ui);
            box = framed_text_box(ui, {{kBox.x, c.box_top}, {296, c.box_top + 21}}, text, true, false);
        };
        h.run(scene, 2);
        const AccessNode* node = h.ctx().access().find(Context::root(), box.id);
        ASSERT_NE(node, nullptr) << c.what;
        EXPECT_EQ(node->label, c.name) << c.what << "\n" << h.access_dump();
    }
}

// The keyboard's focus frame of a check box, a radio button and a tab has the theme's corner radius.
TEST(CheckBox, TheFocusFrameTakesTheThemesRadius) {
    const TabSpec tabs[] = {{"General", 0, 64, 2, 62}, {"Speed", 64, 124, 66, 122}};
    struct Case {
        const char* what;
        std::function<void(Ui&)> widget;
    } cases[] = {
        {"check box",
         [](Ui& ui) {
             bool on = false;
             check_box(ui, kBox.x, kBox.y, on, "Remember");
         }},
        {"radio button", [](Ui& ui) { radio_button(ui, kBox.x, kBox.y, true, "Remember"); }},
        {"tab",
         [&](Ui& ui) {
             (void)tab_strip(ui, {10, 10}, {{10, 10}, {290, 150}}, tabs, 0);
         }},
    };
    // A square corner is tried as well as a round one, so a radius fixed in the code could not
    // pass both.
    for (const float radius : {5.0f, 0.0f}) {
        theme::ResolvedTheme look = kit_testing::classic_with(theme::Control::Focus, "frame");
        look.sizes[theme::Size::Radius] = radius;
        kit_testing::ThemeScope scope(look);
        for (const auto& c : cases) {
            // A fresh harness starts with nothing focused, so one Tab lands on the only widget in
            // the scene.
            Harness h({.gpu = false, .root_size = {300, 200}});
            h.run(c.widget);
            h.key(Key::Tab);
            h.run(c.widget);
            std::vector<Radii> rings;
            for (const auto& s : shapes_of<Shape::RectStroke>(h.ctx())) {
                // Borders are strokes too; the focus colour picks out the frame.
                if (s.stroke.colour == theme::theme_colour(theme::Role::FocusRing)) rings.push_back(s.radii);
            }
            ASSERT_EQ(rings.size(), 1u) << c.what;
            EXPECT_EQ(rings[0], Radii::all(static_cast<std::uint8_t>(radius))) << c.what << " at " << radius;
        }
    }
}

// Every built-in theme, light and dark: a ticked box and a chosen radio button differ from their empty
// selves by a mark that stands off the face, enabled or not.
TEST(CheckBox, EveryBuiltInThemeShowsTheTickAndTheDot) {
    // Undone by its destructor, so light mode returns even when the skip below leaves the test
    // early.
    struct DarkScope {
        explicit DarkScope(bool dark) { theme::set_dark_mode_active(dark); }
        ~DarkScope() { theme::set_dark_mode_active(false); }
    };
    // Draws one widget alone and returns its screenshot with the reason there is none; an empty
    // reason means the picture can be used. Unlike the other scenes, this harness is left free to
    // use the GPU.
    const auto picture = [](bool on, bool radio, bool enabled) {
        Harness h({.root_size = {40, 30}});
        auto body = [&](Ui& ui) {
            Painter p = ui.painter();
            // Paints the theme's window colour behind the widget, so both pictures of a pair share
            // one background.
            fill_rect_snapped(p, {{0, 0}, {40, 30}}, theme::theme_colour(theme::Role::Window));
            bool value = on;
            if (radio)
                radio_button(ui, 8, 8, on, "", enabled);
            else
                check_box(ui, 8, 8, value, "", enabled);
        };
        h.run(body);
        h.run(body);
        return std::pair{h.screenshot(), h.gpu_skip_reason()};
    };
    for (const theme::ThemePtr& t : theme::theme_registry()) {
        for (bool dark : {false, true}) {
            kit_testing::ThemeScope scope(*t);
            DarkScope variant(dark);
            for (bool radio : {false, true}) {
                for (bool enabled : {true, false}) {
                    const auto [empty, why] = picture(false, radio, enabled);
                    // Checked before the second picture is taken. The skip ends the whole test,
                    // not just this theme.
                    if (!why.empty()) GTEST_SKIP() << "no OpenGL for screenshots: " << why;
                    const auto marked = picture(true, radio, enabled).first;
                    // Disabled marks are fainter, so a smaller colour difference already counts as
                    // seen; in both cases at least five pixels must differ by more than the
                    // tolerance.
                    const int tolerance = enabled ? 48 : 16;
                    EXPECT_GE(testing::compare_images(empty, marked, tolerance).pixels_beyond, 5)
                        << t->id << (dark ? " dark" : " light") << (radio ? " radio" : " check box")
                        << (enabled ? "" : " disabled");
                }
            }
        }
    }
}

}  // namespace
}  // namespace kzo::ui
