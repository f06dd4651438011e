// The single-line text boxes as a user meets them: what typing and pasting leave in the bound text, what
// a masked box keeps to itself, Tab and right clicks and the selection, the edit-menu request, and the
// name assistive technology reads from the caption beside the box.

#include "ui/kit/controls/text_box.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

#include "ui/core/scroll_area.hpp"
#include "ui/kit/dialog_row.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/tests/kit_fixtures.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/kit/widget_ops.hpp"
#include "ui/testing/golden.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::ui {
namespace {

using kit_testing::LanguageScope;
using kit_testing::shapes_of;
using testing::Harness;

// The box is 200 by 21 points. With the frame's margin of 5 its text runs from x 25 to x 215,
// which the click positions and edge checks below rely on.
constexpr Rect kBox{{20, 30}, {220, 51}};
constexpr Vec2 kInside{60, 40};

// Holds the bound text and the last response between passes. Tests hand it over through std::ref,
// so that the box edits this object and the test can read the result back.
struct BoxScene {
    explicit BoxScene(std::string t = {}, bool m = false, bool e = true)
        : text(std::move(t)), masked(m), enabled(e) {}
    std::string text;
    bool masked;
    bool enabled;
    // Replaced in each pass; tests take the box's id and focus state from here.
    Response last;
    void operator()(Ui& ui) { last = framed_text_box(ui, kBox, text, enabled, masked); }
};

// Each input is checked twice: through the function alone and by a real paste into a focused box.
// Breaks at either end vanish, while each break inside becomes one space, so "\n\n" in the middle
// leaves two spaces and "\r\n" only one.
TEST(TextBox, PastedTextBecomesOneLine) {
    struct Case {
        const char* pasted;
        const char* expected;
    } cases[] = {
        {"a\r\nb\n", "a b"},
        {"\nhttps://example.org/file.zip\r\n", "https://example.org/file.zip"},
        {"one\ttwo", "one two"},
        {"x\x01y\x7fz", "xyz"},
        {"\xc2\x85no C1", "no C1"},
        {"\r\n\n", ""},
        {"line\n\nbreak", "line  break"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(flatten_pasted_line(c.pasted), c.expected) << c.pasted;
        Harness h;
        BoxScene box;
        h.run(std::ref(box));
        // The click comes first because a box rewrites pasted text only while it holds the focus.
        h.click(kInside).paste(c.pasted);
        h.run(std::ref(box), 2);
        EXPECT_EQ(box.text, c.expected) << "pasted into the box: " << c.pasted;
    }
    // The variant for several lines unifies every kind of break to "\n" and keeps tabs, but drops
    // other control characters in the same way.
    EXPECT_EQ(flatten_pasted_lines("a\r\nb\rc\x02\td"), "a\nb\nc\td");
}

TEST(TextBox, TypedTextLandsAndAltLettersDoNot) {
    Harness h;
    BoxScene box;
    h.run(std::ref(box));
    h.click(kInside).type("C:\\Downloads");
    h.run(std::ref(box), 2);
    EXPECT_EQ(box.text, "C:\\Downloads");
    // Sends both the key press and the letter it would type, as a platform may do for Alt plus a
    // letter. The letter must be held back from the box.
    h.key(Key::N, Modifiers{.alt = true}).type("n");
    h.run(std::ref(box), 2);
    EXPECT_EQ(box.text, "C:\\Downloads") << "Alt+N is an access key, not typing";
    // The access dump escapes backslashes, so the one in the path appears doubled there.
    EXPECT_NE(h.access_dump().find("C:\\\\Downloads"), std::string::npos) << h.access_dump();
}

// Copy and cut do nothing in a masked box: the clipboard stays empty and the text whole. Moving or
// deleting by words treats the masked text as a single word, so that the keys do not give away
// where its spaces are: Ctrl+Backspace leaves "my " in the plain box and nothing in the masked
// one.
TEST(TextBox, MaskedBoxKeepsItsTextToItself) {
    struct Case {
        bool masked;
        // Runs with the whole text selected. The copy and cut cases use that selection, while the
        // others press End first to drop it.
        std::function<void(Harness&)> keys;
        const char* clipboard;
        const char* text;
    } cases[] = {
        {false, [](Harness& h) { h.platform().push_event(Context::root(), Event{Event::Copy{}}); },
         "my secret", "my secret"},
        {true, [](Harness& h) { h.platform().push_event(Context::root(), Event{Event::Copy{}}); }, "",
         "my secret"},
        {false, [](Harness& h) { h.platform().push_event(Context::root(), Event{Event::Cut{}}); },
         "my secret", ""},
        {true, [](Harness& h) { h.platform().push_event(Context::root(), Event{Event::Cut{}}); }, "",
         "my secret"},
        {false, [](Harness& h) { h.key(Key::End).key(Key::Backspace, Modifiers{.ctrl = true}); }, "", "my "},
        {true, [](Harness& h) { h.key(Key::End).key(Key::Backspace, Modifiers{.ctrl = true}); }, "", ""},
        {true, [](Harness& h) { h.key(Key::End).key(Key::Left, Modifiers{.ctrl = true}).type("x"); }, "",
         "xmy secret"},
    };
    for (const auto& c : cases) {
        Harness h;
        BoxScene box{"my secret", c.masked};
        h.run(std::ref(box));
        h.key(Key::Tab);  // reached by the keyboard: everything selected
        h.run(std::ref(box), 2);
        c.keys(h);
        h.run(std::ref(box), 2);
        EXPECT_EQ(h.platform().clipboard(), c.clipboard) << "masked " << c.masked;
        EXPECT_EQ(box.text, c.text) << "masked " << c.masked;
        if (c.masked) {
            // The accessible tree must not carry the plain text either.
            EXPECT_EQ(h.access_dump().find("secret"), std::string::npos) << h.access_dump();
        }
    }
}

TEST(TextBox, TabSelectsAllAndAClickDoesNot) {
    for (const bool by_tab : {true, false}) {
        Harness h;
        BoxScene box{"old.zip"};
        h.run(std::ref(box));
        if (by_tab) {
            h.key(Key::Tab);
        } else {
            // x 212 is past the end of the short text, so the caret lands behind "old.zip" and the
            // typed letters are appended. The press gets a pass of its own before the release, as
            // it would with a real mouse.
            h.move({kBox.max.x - 8, 40}).press();
            h.run(std::ref(box));
            h.release();
        }
        h.run(std::ref(box), 2);
        // Without the focus the typed text would go nowhere, and the comparison below would fail
        // for a misleading reason.
        ASSERT_TRUE(box.last.has_focus);
        h.type("new");
        h.run(std::ref(box), 2);
        EXPECT_EQ(box.text, by_tab ? "new" : "old.zipnew") << (by_tab ? "tab" : "click");
    }
}

TEST(TextBox, RightClickKeepsTheSelectionInsideAndCollapsesOutside) {
    struct Case {
        const char* what;
        float x;  // where the right click lands
        bool kept;
    } cases[] = {{"inside the selection", 30, true}, {"past it", 200, false}};
    for (const auto& c : cases) {
        Harness h;
        BoxScene box{"hello world"};
        h.run(std::ref(box));
        // The click gives the focus, Home puts the caret at 0, and three steps with Shift extend
        // the selection to the anchor 0 and the caret 3.
        h.click(kInside)
            .key(Key::Home)
            .key(Key::Right, Modifiers{.shift = true})
            .key(Key::Right, {.shift = true});
        h.key(Key::Right, Modifiers{.shift = true});
        h.run(std::ref(box), 2);
        const Id id = box.last.id;
        ASSERT_EQ(saved_selection(h.ctx(), id), (TextSelection{0, 3}));
        // The text starts at x 25, so x 30 falls within the three selected letters, while x 200 is
        // beyond all eleven.
        h.move({c.x, 40}).press(Button::Secondary).release(Button::Secondary);
        h.run(std::ref(box), 2);
        const auto sel = saved_selection(h.ctx(), id);
        ASSERT_TRUE(sel) << c.what;
        if (c.kept) {
            EXPECT_EQ(*sel, (TextSelection{0, 3})) << c.what;
        } else {
            EXPECT_EQ(sel->first, sel->second) << c.what;
            EXPECT_EQ(sel->second, 11u) << c.what << ": the caret goes where the click landed";
        }
        const auto menu = edit_menu_request(h.ctx(), id);
        ASSERT_TRUE(menu) << c.what;
        EXPECT_EQ(menu->position, (Vec2{c.x, 40})) << c.what;
        // Request numbers start at 1; a 0 would mean that the menu was opened without asking for
        // the clipboard.
        EXPECT_GT(menu->clipboard_request, 0u);
    }
}

TEST(TextBox, ShiftF10AndTheFrameAskForTheMenuAndADisabledBoxNever) {
    Harness h;
    BoxScene box{"abc"};
    h.run(std::ref(box));
    h.move(kInside);
    h.run(std::ref(box), 2);
    EXPECT_EQ(h.platform().cursor(Context::root()), CursorIcon::Text) << "the I-beam over an enabled box";
    // The point (22, 32) is inside the frame but left of and above the editable area, which begins
    // at (25, 33). The request must therefore come from the frame and not from the edit.
    h.move({kBox.min.x + 2, 32}).press(Button::Secondary).release(Button::Secondary);
    h.run(std::ref(box), 3);
    const auto on_frame = edit_menu_request(h.ctx(), box.last.id);
    ASSERT_TRUE(on_frame) << "a right click on the frame's margin";
    EXPECT_TRUE(box.last.has_focus) << "the frame gives the box the focus";
    h.key(Key::F10, Modifiers{.shift = true});
    h.run(std::ref(box), 2);
    const auto by_key = edit_menu_request(h.ctx(), box.last.id);
    ASSERT_TRUE(by_key);
    // A menu opened by the keyboard has no pointer position to use, so it hangs from the lower
    // left corner of the box.
    EXPECT_EQ(by_key->position, (Vec2{kBox.min.x, kBox.max.y}));
    // The larger number shows that this is a new request and not the one left by the right click.
    EXPECT_GT(by_key->clipboard_request, on_frame->clipboard_request);

    // A second harness keeps the requests made above out of the check that a disabled box leaves
    // none.
    Harness d;
    BoxScene off{"abc", false, false};
    d.run(std::ref(off));
    d.move(kInside).press(Button::Secondary).release(Button::Secondary);
    d.run(std::ref(off), 2);
    EXPECT_FALSE(edit_menu_request(d.ctx(), off.last.id));
    EXPECT_NE(d.platform().cursor(Context::root()), CursorIcon::Text);
    d.click(kInside).type("x");
    d.run(std::ref(off), 2);
    EXPECT_EQ(off.text, "abc");
}

// The box starts at x 20 and y 30. A caption in the same row may start at most 4 points right of
// the box's left edge, so 20 is accepted and 30 refused. A caption above must end between y 6 and
// y 33: 23 is accepted and 0 is too far away.
TEST(TextBox, TheCaptionBesideOrJustAboveNamesTheBox) {
    struct Case {
        const char* caption;
        Rect rect;
        const char* name;  // empty: unnamed
    } cases[] = {
        {"&Name:", {{20, 33}, {60, 46}}, "Name"},
        {"User name:", {{20, 10}, {90, 23}}, "User name"},
        {"Too far above", {{20, -13}, {90, 0}}, ""},
        {"Right of the box", {{30, 33}, {90, 46}}, ""},
    };
    for (const auto& c : cases) {
        Harness h;
        std::string text;
        Response r;
        auto scene = [&](Ui& ui) {
            // The caption has to be recorded before the box in the same pass, since the box looks
            // only at the latest caption of the current pass.
            remember_caption(ui, c.caption, c.rect);
            r = framed_text_box(ui, kBox, text, true, false);
        };
        h.run(scene, 2);
        const AccessNode* node = h.ctx().access().find(Context::root(), r.id);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->label, c.name) << c.caption;
        EXPECT_EQ(node->role, Role::TextInput);
        if (*c.name != 0) {
            EXPECT_NE(h.access_dump().find(std::string("text-input \"") + c.name + "\""), std::string::npos)
                << h.access_dump();
        }
    }
}

TEST(TextBox, EnterAndEscapeStayForTheDialog) {
    Harness h;
    std::string text = "name";
    bool enter = false, escape = false;
    auto scene = [&](Ui& ui) {
        framed_text_box(ui, kBox, text, true, false);
        // Kept once true, because the run has two passes and the one without the key would
        // otherwise reset the flag.
        enter = enter || enter_pressed(ui.ctx());
        escape = escape || escape_pressed(ui.ctx());
    };
    h.run(scene);
    h.click(kInside);
    h.run(scene, 2);
    h.key(Key::Enter).key(Key::Escape);
    h.run(scene, 2);
    EXPECT_TRUE(enter) << "the dialog's default button still sees Enter";
    EXPECT_TRUE(escape);
    EXPECT_EQ(text, "name");
}

// A box's focus, caret and undo list belong to its id. That id is taken from the place in the
// content and not on the screen, so moving the content by 40 points must leave all three in place.
TEST(TextBox, FocusCaretAndUndoSurviveScrollingThePane) {
    Harness h;
    std::string text;
    float offset = 0;
    Response r;
    auto scene = [&](Ui& ui) {
        ScrollOptions so;
        // The test drives the scrolling through this offset instead of sending wheel input.
        so.forced_offset = Vec2{0, offset};
        so.content_size = Vec2{300, 600};
        scroll_area(ui, {{0, 0}, {300, 200}}, Id::from("pane"), so, [&](Ui& body) {
            // Placed in the content, as a dialog's pane places its widgets.
            const Rect at = kBox.translated(body.max_rect().min + Vec2{0, 100});
            r = framed_text_box(body, at, text, true, false);
        });
    };
    h.run(scene);
    // Unscrolled, the box covers y 130 to 151, so this point is inside it.
    h.click({60, 140}).type("ab");
    h.run(scene, 2);
    ASSERT_EQ(text, "ab");
    offset = 40;
    h.run(scene, 2);
    h.type("c");
    h.run(scene, 2);
    EXPECT_EQ(text, "abc") << "still focused after the pane scrolled";
    EXPECT_TRUE(r.has_focus);
    h.key(Key::Z, Modifiers{.ctrl = true});
    h.run(scene, 2);
    // Checks only that something was undone; how much typing one undo step covers does not matter
    // here.
    EXPECT_NE(text, "abc") << "the undo list survived";
}

TEST(TextBox, InRightToLeftLayoutTheCaptionBeforeTheBoxIsOnItsRight) {
    LanguageScope ar("ar");
    Harness h;
    std::string text;
    Response r;
    h.run(
        [&](Ui& ui) {
            MirrorScope span(0, 240);
            caption_at(ui, 10, 33, "Name:", kBlack);  // painted at the right, where reading starts
            // Mirrored across 240, the box lies from x 20 to x 160, with the caption to its right.
            // The search for a caption turns both back before it compares them, so the rule for
            // left-to-right layouts applies unchanged.
            r = framed_text_box(ui, mirror(Rect{{80, 30}, {220, 51}}), text, true, false);
        },
        2);
    const AccessNode* node = h.ctx().access().find(Context::root(), r.id);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->label, "Name");
}

// The focus must not remain on a box that no longer takes input; it goes to the enabled box 40
// points below.
TEST(TextBox, ABoxDisabledWhileFocusedHandsTheFocusOn) {
    Harness h;
    std::string first = "a", second = "b";
    bool enabled = true;
    Response r1, r2;
    auto scene = [&](Ui& ui) {
        r1 = framed_text_box(ui, kBox, first, enabled, false);
        r2 = framed_text_box(ui, kBox.translated({0, 40}), second, true, false);
    };
    h.run(scene);
    h.click(kInside);
    h.run(scene, 2);
    ASSERT_TRUE(r1.has_focus);
    enabled = false;
    h.run(scene, 3);
    EXPECT_FALSE(r1.has_focus);
    EXPECT_TRUE(r2.has_focus);
}

// Text that the program puts into a box seen empty earlier leaves the caret behind the last
// character. This needs no focus, only an earlier pass with the empty text.
TEST(TextBox, AFilledEmptyBoxPutsTheCaretAtTheEnd) {
    Harness h;
    BoxScene box;
    h.run(std::ref(box), 2);
    box.text = "C:\\Users\\me\\Downloads";
    h.run(std::ref(box), 2);
    EXPECT_EQ(saved_selection(h.ctx(), box.last.id), (TextSelection{box.text.size(), box.text.size()}));
}

TEST(TextBox, IdsComeFromUnscrolledPlaceAndTheDialogOpening) {
    Harness h;
    Id a, b, c;
    h.run([&](Ui& ui) {
        a = text_box_id(ui, kBox);
        // The child begins 100 points higher, and so does the box in it. Its distance from the
        // child's corner is still (20, 30), which gives the same id.
        Ui scrolled = ui.child({{0, -100}, {800, 500}});
        scrolled.set_id_origin({0, 0});  // the design origin of the scrolled-away content
        b = text_box_id(scrolled, kBox.translated({0, -100}));
        // Stands in for opening the dialog again: without this entry the id is built with 0, now
        // with 1.
        ui.ctx().memory().put(ui.viewport().with("dialog-opening"), std::uint64_t{1});
        c = text_box_id(ui, kBox);
    });
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c) << "a reopened dialog starts its boxes afresh";
}

// Text sits at the right edge as long as what is painted fits. A wider text is aligned left, and a
// masked one is judged by its bullets, not by the hidden letters.
TEST(TextBox, RightToLeftAlignmentByWhatIsShown) {
    LanguageScope ar("ar");
    Harness h;
    const FontId font = ui_font();
    // Wide enough that the real text overflows the box while its bullets do not.
    std::string wide;
    while (text_width(h.ctx(), font, wide) <= kBox.width() - 10) wide += "W";
    struct Case {
        const char* what;
        std::string text;
        bool masked;
        bool right;
    } cases[] = {
        {"a short text", "abc", false, true},
        {"a text wider than the box", wide, false, false},
        {"a masked text whose bullets fit", wide, true, true},
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        h.run([&](Ui& ui) {
            MirrorScope span(0, 240);
            // Drawn without a frame and with a margin of 5, so the text should end near x 215 or
            // begin near x 25.
            text_box(ui, kBox, text, true, c.masked, 5);
        });
        const auto texts = shapes_of<Shape::Text>(h.ctx());
        ASSERT_EQ(texts.size(), 1u) << c.what;
        const float right_edge = texts[0].pos.x + texts[0].block->rect.width();
        if (c.right) {
            EXPECT_NEAR(right_edge, kBox.max.x - 5, 1) << c.what;
        } else {
            EXPECT_NEAR(texts[0].pos.x, kBox.min.x + 5, 1) << c.what << ": its beginning stays in view";
        }
    }
}

// A path keeps its reading order in a right-to-left interface: its leading "/" stays at its left end, where
// an interface paragraph would carry it to the right end; both sit at the mirrored box's right edge.
TEST(TextBox, ALeftToRightBoxKeepsAPathsOrderInRightToLeftLayout) {
    LanguageScope ar("ar");
    Harness h;
    const struct Case {
        BoxReading reading;
        bool slash_on_the_left;
    } cases[] = {{BoxReading::LeftToRight, true}, {BoxReading::Interface, false}};
    for (const auto& c : cases) {
        std::string text = "/downloads/pack.zip";
        h.run([&](Ui& ui) {
            MirrorScope span(0, 240);
            text_box(ui, kBox, text, true, false, 5, c.reading);
        });
        const auto texts = shapes_of<Shape::Text>(h.ctx());
        ASSERT_EQ(texts.size(), 1u);
        const TextBlock& block = *texts[0].block;
        EXPECT_NEAR(texts[0].pos.x + block.rect.width(), kBox.max.x - 5, 1);
        // The caret's place before the slash compared with its place after it. With the slash at
        // the left end the first is smaller; when the paragraph runs right to left, the slash
        // moves to the right end and the order turns round.
        const float slash = block.caret_rect(0).min.x;
        const float rest = block.caret_rect(1).min.x;
        EXPECT_EQ(slash < rest, c.slash_on_the_left) << static_cast<int>(c.reading);
        EXPECT_EQ(block.paragraph, c.reading == BoxReading::LeftToRight ? Dir::Ltr : Dir::Rtl);
    }
}

TEST(TextBox, TheInterfaceFaceIsPinnedToTheCoreFace) {
    // "tahoma" stands for the interface font; until the font set exists the core's DejaVu draws it.
    Harness h;
    const auto block = layout_text(h.ctx(), ui_font(), "Save", kBlack);
    // The two assertions guard the indexing into the first row and its first cluster below.
    ASSERT_FALSE(block->rows.empty());
    ASSERT_FALSE(block->rows[0].clusters.empty());
    EXPECT_NE(h.ctx().fonts().face_name(block->rows[0].clusters[0].face).find("DejaVu"), std::string::npos);
}

// One enabled, one masked and one disabled box, and below them a read-only frame with focus paint.
// The last is painted directly, so its look can be recorded without giving anything the focus.
void box_gallery(Ui& ui) {
    std::string a = "https://example.org/file.zip", b = "secret", c = "disabled", d;
    framed_text_box(ui, {{10, 10}, {210, 31}}, a, true, false);
    framed_text_box(ui, {{10, 40}, {210, 61}}, b, true, true);
    framed_text_box(ui, {{10, 70}, {210, 91}}, c, false, false);
    Painter p = ui.painter();
    paint_field_frame(p, {{10, 100}, {210, 121}}, FieldState::ReadOnly);
    paint_field_focus(p, {{10, 100}, {210, 121}});
}

TEST(TextBox, LookAtBothPixelDensities) {
    // At 1.25 pixels per point an edge at 10 points falls on pixel 12.5, so snapping changes what
    // is painted. Each density is compared with a golden file of its own.
    for (const float ppp : {1.0f, 1.25f}) {
        Harness h({.native_ppp = ppp, .root_size = {220, 130}});
        h.run(box_gallery, 2);
        testing::expect_golden_text(
            h.shape_dump(), std::string("kit/text_boxes") + (ppp == 1 ? "_ppp1" : "_ppp1.25") + ".txt");
    }
}

}  // namespace
}  // namespace kzo::ui
