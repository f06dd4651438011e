// The dialog host in its own window through the harness: when the scroll bars come, where they stand right
// to left, the wheel, focus-follow scrolling, a text edit that keeps its caret and selection while the pane
// scrolls, and the zoom keys.

#include "ui/host/dialog_host.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/core/text_edit.hpp"
#include "ui/host/viewport_builder.hpp"
#include "ui/kit/controls/push_button.hpp"
#include "ui/kit/kit_image.hpp"
#include "ui/kit/scroll_bars.hpp"
#include "ui/kit/tests/kit_fixtures.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::ui {
namespace {

using kit_testing::LanguageScope;
using kit_testing::ThemeScope;
using testing::Harness;
using testing::HarnessOptions;

// The click points, clip edges and scroll limits below are worked out from this size: content 400
// tall can scroll by 400 - 200 = 200 points. Changing it means recomputing them.
constexpr Vec2 kWindow{300, 200};
// The same name goes to show_dialog and dialog_base below; if they differed, the tests would look
// at another window or another stored offset.
const ViewportId kWin = dialog_window_id("host-test");

// One dialog window of kWindow with a body of `content`; records what the body was given.
struct TestDialog {
    // Smaller than kWindow both ways, so a test that leaves it alone gets a dialog without bars.
    Vec2 content{280, 180};
    std::function<void(Ui&, Vec2)> inner;
    // Where the body was told to draw in its latest pass. A test can reset it to find out whether
    // the body ran again.
    std::optional<Vec2> origin;
    Rect clip;
    bool closed = false;

    void operator()(Ui& root) {
        WindowBuilder b = viewport_builder();
        b.title = "Host test";
        b.inner_size = kWindow;
        DialogRequest req = dialog_request("Host test", content);
        req.width = kWindow.x;
        const auto frame = show_dialog(root, "host-test", b, req, [&](Ui& body, float, float x, float y) {
            origin = Vec2{x, y};
            clip = body.clip();
            if (inner) inner(body, {x, y});
            return 0;
        });
        closed = frame.closed;
    }
    std::function<void(Ui&)> fn() {
        // Captures this: the TestDialog must outlive the runs, and a field changed between two
        // runs takes effect in the next pass.
        return [this](Ui& root) { (*this)(root); };
    }
};

Vec2 pane(Harness& h) {
    const Vec2* p = h.ctx().memory().get<Vec2>(dialog_base("host-test").with("pane"));
    // No real offset is negative, so -1 tells "nothing stored" apart from a pane standing at 0.
    return p != nullptr ? *p : Vec2{-1, -1};
}

TEST(DialogHost, BarsComeOnlyBeyondOneDevicePixelOfOverflow) {
    // The overflow is the content less the window, times ppp, rounded to whole pixels: 201.25 at
    // 1.25 gives 1.5625, which rounds to 2 and brings the bar. In the last two rows one bar takes
    // 17 points from the other direction: 190 no longer fits in 183, and 290 no longer fits in
    // 283.
    struct Case {
        float ppp;
        Vec2 content;
        bool vertical, horizontal;
    } cases[] = {
        {1, {280, 200}, false, false},         // exactly fits
        {1, {280, 201.4f}, false, false},      // 1.4 px rounds to 1
        {1, {280, 201.5f}, true, false},       // 1.5 px rounds to 2
        {1.25f, {280, 201.1f}, false, false},  // 1.375 px
        {1.25f, {280, 201.25f}, true, false},  // 1.5625 px
        {1, {301.5f, 150}, false, true},
        {1, {301.5f, 190}, true, true},  // the horizontal bar's height no longer leaves room
        {1, {290, 201.5f}, true, true},  // the vertical bar's width no longer leaves room
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "ppp " << c.ppp << " content " << c.content.x << " x " << c.content.y);
        Harness h({.native_ppp = c.ppp, .gpu = false});
        TestDialog d;
        d.content = c.content;
        h.run(d.fn(), 2);
        ASSERT_TRUE(d.origin);
        // Each bar narrows the body's clip on its own side, so the body cannot paint under it.
        EXPECT_EQ(d.clip.max.x, c.vertical ? kWindow.x - kDialogBar : kWindow.x);
        EXPECT_EQ(d.clip.max.y, c.horizontal ? kWindow.y - kDialogBar : kWindow.y);
        EXPECT_EQ(*d.origin, (Vec2{0, 0})) << "unscrolled at the area's corner";
        // The offsets enter the memory with the first bar, which is why pane() gives -1 for a
        // dialog that has had none.
        EXPECT_EQ(h.ctx().memory().contains(dialog_base("host-test").with("pane")),
                  c.vertical || c.horizontal);
    }
}

TEST(DialogHost, BothBarsFillTheCornerWithItsThemeColour) {
    theme::ResolvedTheme t = theme::classic_theme();
    // A colour set for this role alone, so that the corner's vertices can be picked out of
    // everything the window paints.
    t.light[theme::Role::ScrollCorner] = Rgba8::opaque(0x12, 0x34, 0x56);
    ThemeScope scope(t);
    Harness h({.gpu = false});
    TestDialog d;
    // 400 is wider than the window and brings the horizontal bar; that leaves 183 points of height
    // for 190, so the vertical bar comes too.
    d.content = {400, 190};
    h.run(d.fn(), 2);
    // The painted pieces in that colour cover exactly the square between the bars.
    std::optional<Rect> covered;
    for (const auto& s : h.ctx().shapes(kWin)->shapes) {
        const auto* m = std::get_if<Shape::MeshS>(&s.what);
        if (m == nullptr) continue;
        for (const auto& v : m->mesh->vertices) {
            if (v.colour != Rgba8::opaque(0x12, 0x34, 0x56).packed()) continue;
            // A rectangle of no size at the vertex; joining these one by one gives the bounding
            // box of all the vertices in the corner colour.
            const Rect p{v.pos, v.pos};
            covered = covered ? Rect{{std::min(covered->min.x, p.min.x), std::min(covered->min.y, p.min.y)},
                                     {std::max(covered->max.x, p.max.x), std::max(covered->max.y, p.max.y)}}
                              : p;
        }
    }
    ASSERT_TRUE(covered) << h.shape_dump(kWin);
    // The bars are 17 points thick: 300 - 17 = 283 and 200 - 17 = 183.
    EXPECT_EQ(*covered, (Rect{{283, 183}, {300, 200}}));
}

TEST(DialogHost, RightToLeftPutsTheBarLeftAndAlignsTheContentRight) {
    LanguageScope arabic("ar");
    Harness h({.gpu = false});
    TestDialog d;
    d.content = {400, 400};
    h.run(d.fn(), 2);
    EXPECT_EQ(d.clip.min.x, kDialogBar);
    EXPECT_EQ(d.clip.max.x, kWindow.x);
    // The origin is -100, so the content runs from -100 to 300 and its right edge meets the
    // window's.
    EXPECT_EQ(d.origin->x, kWindow.x - 400) << "offset 0 shows the content's right end";
    // The wheel scrolls the pane right to left as well.
    h.move({150, 80}, kWin).wheel(-1, kWin);
    h.run_until_idle(d.fn());
    // One notch is three lines of 16 points, the same as left to right.
    EXPECT_EQ(pane(h).y, 48);
}

TEST(DialogHost, WheelScrollsThePaneOnlyWhenItIsTheWheelsTaker) {
    struct Case {
        const char* what;
        float content_h;
        bool inner_takes;
        bool ctrl;
        float offset;
        float zoom_before, zoom;
    } cases[] = {
        {"with a bar", 400, false, false, 48, 1, 1},
        {"no bar", 190, false, false, -1, 1, 1},
        {"taken inside", 400, true, false, 0, 1, 1},
        {"ctrl zooms out", 400, false, true, 0, 1.25f, 1.2f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Harness h({.zoom = c.zoom_before, .gpu = false});
        TestDialog d;
        d.content = {280, c.content_h};
        // The body asks for the wheel while it is being drawn, so nothing is left for the pane,
        // and its offset stays at 0.
        if (c.inner_takes) d.inner = [](Ui& body, Vec2) { (void)take_wheel_delta(body, 16, 10); };
        h.run(d.fn(), 2);
        // Over the content, clear of the bar's strip at the right edge.
        h.move({100, 100}, kWin);
        if (c.ctrl) h.key_down(Key::Ctrl, {.ctrl = true});
        h.wheel(-1, kWin);  // one notch towards the user: three lines down
        if (c.ctrl) h.key_up(Key::Ctrl, {.ctrl = true});
        h.run_until_idle(d.fn());
        // Without a bar no offset is stored, hence the -1 in that row; the zoom row keeps 0
        // because a notch with Ctrl does not scroll as well.
        EXPECT_EQ(pane(h).y, c.offset);
        EXPECT_FLOAT_EQ(h.ctx().zoom(), c.zoom);
        // Just the row that scrolled is checked here: an offset of 48 draws the content from -48.
        if (c.offset > 0) {
            EXPECT_EQ(d.origin->y, -c.offset) << "the next pass shows the new offset";
        }
    }
}

TEST(DialogHost, CtrlWheelAwayFromTheUserZoomsIn) {
    Harness h({.gpu = false});
    TestDialog d;
    // The default content needs no bar, so this also shows that zooming by wheel does not depend
    // on one.
    h.run(d.fn(), 2);
    h.move({100, 100}, kWin)
        .key_down(Key::Ctrl, {.ctrl = true})
        .wheel(1, kWin)
        .key_up(Key::Ctrl, {.ctrl = true});
    h.run_until_idle(d.fn());
    EXPECT_FLOAT_EQ(h.ctx().zoom(), 1.1f);
}

TEST(DialogHost, TheBarsArrowScrollsOneLine) {
    Harness h({.gpu = false});
    TestDialog d;
    d.content = {280, 400};
    h.run(d.fn(), 2);
    // The bar covers x 283 to 300. Content 280 wide still fits in the remaining 283, so there is
    // no horizontal bar and the arrow reaches down to the window's bottom edge.
    h.click({291, 195}, kWin);  // the vertical bar's lower arrow
    h.run_until_idle(d.fn());
    EXPECT_EQ(pane(h).y, kDialogLine);
    EXPECT_EQ(d.origin->y, -kDialogLine);
}

TEST(DialogHost, AReopenedDialogComesBackAtItsOffsetsClampedToTheNewLimits) {
    Harness h({.gpu = false});
    TestDialog d;
    d.content = {280, 400};
    h.run(d.fn(), 2);
    // Three notches of 48 points; 144 lies below the limit of 200, so nothing is clamped yet.
    h.move({100, 100}, kWin).wheel(-3, kWin);  // nine lines: 144 pt
    h.run_until_idle(d.fn());
    ASSERT_EQ(pane(h).y, 144);
    h.run([](Ui&) {});  // not asked for: the window goes
    const auto open = h.open_windows();
    // Makes sure the window really went; otherwise the next run would merely resize an open dialog
    // instead of reopening it.
    ASSERT_EQ(std::find(open.begin(), open.end(), kWin), open.end());
    d.content = {280, 300};  // now at most 100 pt of scrolling
    h.run(d.fn(), 2);
    EXPECT_EQ(d.origin->y, -100);
    // The stored offset is clamped too, not just the drawing: 144 became 300 - 200 = 100.
    EXPECT_EQ(pane(h).y, 100);
    // Grown until no bar is needed, it is drawn unshifted; the stored offsets wait for a bar.
    d.content = {280, 190};
    h.run(d.fn(), 2);
    EXPECT_EQ(d.origin->y, 0);
    EXPECT_EQ(pane(h).y, 100);
}

TEST(DialogHost, WheelOutsideTheVisibleAreaLeavesThePane) {
    Harness h({.gpu = false});
    TestDialog d;
    d.content = {280, 400};
    h.run(d.fn(), 2);
    // x 290 lies in the bar's strip, 283 to 300, outside the body's clip.
    h.move({290, 100}, kWin).wheel(-1, kWin);  // over the bar itself
    h.run_until_idle(d.fn());
    EXPECT_EQ(pane(h).y, 0);
}

// Ten buttons 40 pt apart down a 420 pt tall content.
void button_column(Ui& body, Vec2 o) {
    // Button i covers y 10 + 40i to 31 + 40i, so B4 ends at 191, inside the 200 point view, and B5
    // at 231, outside it.
    for (int i = 0; i < 10; ++i) {
        const float y = o.y + 10 + 40 * static_cast<float>(i);
        push_button(body, {{o.x + 10, y}, {o.x + 83, y + 21}}, "B" + std::to_string(i), ButtonKind::Normal,
                    false);
    }
}

TEST(DialogHost, TabBringsTheFocusedWidgetIntoViewWithFourPointsToSpare) {
    Harness h({.gpu = false});
    TestDialog d;
    d.content = {280, 420};
    d.inner = button_column;
    h.run(d.fn(), 2);
    // Key presses go to the focused window, so without this the Tabs would move nothing.
    h.focus_window(kWin, true);
    h.run_until_idle(d.fn());
    for (int i = 0; i < 5; ++i) {  // B0 ... B4; B4 (170 ... 191) is still in view
        h.key(Key::Tab);
        h.run_until_idle(d.fn());
    }
    EXPECT_EQ(pane(h).y, 0);
    h.key(Key::Tab);  // B5: 210 ... 231
    h.run_until_idle(d.fn());
    // The bottom of B5 plus 4 points must meet the view's lower edge: 231 + 4 - 200 = 35.
    EXPECT_EQ(pane(h).y, 231 + 4 - 200);
    EXPECT_EQ(d.origin->y, -(231 + 4 - 200));
    // Scrolled away by hand, the same focused widget is not pulled back.
    h.move({100, 100}, kWin).wheel(1, kWin);
    h.run_until_idle(d.fn());
    // One notch up is 48 points, more than the 35 scrolled, so the offset stops at 0. B5 keeps the
    // focus though it is out of view again: the pane follows a change of focus, not the focus
    // itself.
    EXPECT_EQ(pane(h).y, 0);
    // Each newly focused widget is brought in: B9 (370 ... 391) last.
    for (int i = 0; i < 4; ++i) {
        h.key(Key::Tab);
        h.run_until_idle(d.fn());
    }
    // 195, still under the limit of 420 - 200 = 220, so the 4 spare points are not cut off by
    // clamping.
    EXPECT_EQ(pane(h).y, 391 + 4 - 200);
}

TEST(DialogHost, TextEditKeepsCaretAndSelectionWhileThePaneScrolls) {
    Harness h({.gpu = false});
    TestDialog d;
    d.content = {280, 400};
    std::string text = "hello";
    std::optional<Id> edit_id;
    d.inner = [&](Ui& body, Vec2 o) {
        // Placed from the scrolled origin, so the rectangle moves by 48 points below while the id
        // made from it has to stay the same. The caret and selection are stored under that id and
        // would be lost with it.
        const Rect r{{o.x + 10, o.y + 100}, {o.x + 200, o.y + 122}};
        edit_id = widget_id(body, "text", r);
        TextEditOptions opt;
        opt.font = FontId{13, {}};
        text_edit(body, r, *edit_id, text, opt);
    };
    h.run(d.fn(), 2);
    h.focus_window(kWin, true);
    // Inside the field, which covers y 100 to 122 while the pane is unscrolled.
    h.click({50, 110}, kWin);
    h.run_until_idle(d.fn());
    // End puts the caret at 5; two steps left with Shift bring it to 3 and leave the anchor at 5,
    // so "lo" is selected.
    h.key(Key::End).key(Key::Left, {.shift = true}).key(Key::Left, {.shift = true});
    h.run_until_idle(d.fn());
    const Id before = *edit_id;
    ASSERT_EQ(h.ctx().memory().text_edit(before).caret, 3u);
    // Below the field, so the notch is meant for the pane and not for the edit.
    h.move({100, 150}, kWin).wheel(-1, kWin);
    h.run_until_idle(d.fn());
    ASSERT_EQ(pane(h).y, 48);
    EXPECT_EQ(*edit_id, before) << "the id comes from unscrolled design coordinates";
    EXPECT_EQ(h.ctx().memory().text_edit(before).caret, 3u);
    EXPECT_EQ(h.ctx().memory().text_edit(before).anchor, 5u);
    // Typing replaces the selected "lo", which works only if focus, caret and anchor all survived
    // the scroll.
    h.type("X");
    h.run_until_idle(d.fn());
    EXPECT_EQ(text, "helX") << "the selection was still there and the edit still focused";
}

TEST(DialogHost, ZoomKeysStepThroughTheInterfaceSizes) {
    // A zoom between two sizes goes to the next one in the key's direction (1.12 to 1.15), the
    // ends 1.0 and 2.0 hold, Equals acts like Plus, and 0 goes back to 1.
    struct Case {
        float zoom;
        Key key;
        Modifiers mods;
        float after;
    } cases[] = {
        {1.12f, Key::Plus, {.ctrl = true}, 1.15f},
        {1.1f, Key::Equals, {.ctrl = true}, 1.15f},
        {2.0f, Key::Plus, {.ctrl = true}, 2.0f},
        {1.0f, Key::Minus, {.ctrl = true}, 1.0f},
        {1.25f, Key::Minus, {.ctrl = true}, 1.2f},
        {1.5f, Key::Num0, {.ctrl = true}, 1.0f},
        {1.25f, Key::Plus, {}, 1.25f},  // without Ctrl nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.zoom << " " << key_name(c.key));
        Harness h({.zoom = c.zoom, .gpu = false});
        TestDialog d;
        h.run(d.fn(), 2);
        h.focus_window(kWin, true);
        h.key(c.key, c.mods);
        h.run_until_idle(d.fn());
        EXPECT_FLOAT_EQ(h.ctx().zoom(), c.after);
    }
}

TEST(DialogHost, ScrollIntoViewDelta) {
    // The result is what to add to the offset: a widget ending at 130 needs 130 + 4 - 100 = 34.
    // One taller than the view gets its top placed exactly at the edge, without the 4 points.
    // Right to left the horizontal offset grows towards the left, so the signs turn round.
    const Rect v{{0, 0}, {100, 100}};
    struct Case {
        Rect w;
        bool rtl;
        Vec2 d;
    } cases[] = {
        {{{10, 10}, {20, 20}}, false, {0, 0}},      // inside
        {{{10, 110}, {20, 130}}, false, {0, 34}},   // below: bottom + 4
        {{{10, -30}, {20, -10}}, false, {0, -34}},  // above: top - 4
        {{{10, 50}, {20, 300}}, false, {0, 50}},    // taller than the view: its top stays in
        {{{110, 10}, {130, 20}}, false, {34, 0}},
        {{{110, 10}, {130, 20}}, true, {-34, 0}},  // right to left runs from the right edge
        {{{-30, 10}, {-10, 20}}, true, {34, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(scroll_into_view_delta(c.w, v, c.rtl), c.d);
}

TEST(DialogHost, CloseRequestReportsClosedThoughTheBodyRan) {
    Harness h({.gpu = false});
    TestDialog d;
    h.run(d.fn(), 2);
    EXPECT_FALSE(d.closed);
    h.close_window(kWin);
    // The origin left by the earlier passes would otherwise satisfy the last check even if the
    // body had been skipped.
    d.origin.reset();
    h.run(d.fn());
    EXPECT_TRUE(d.closed);
    EXPECT_TRUE(d.origin) << "the body ran in that pass";
}

TEST(DialogHost, ActiveDescendantGoesToTheFocusedWidgetOrTheWindow) {
    struct Case {
        // The focused widget is preferred and the window stands in when nothing has the focus. A
        // "keys-with" entry counts only with the number of the current pass, so one from an older
        // pass has no effect.
        const char* what;
        bool lit, keys, keys_this_pass, focus_button;
        bool on_window, on_button;
    } cases[] = {
        {"lit menu item, nothing focused", true, false, false, false, true, false},
        {"lit menu item, a button focused", true, false, false, true, false, true},
        {"keys declared this pass", false, true, true, false, true, false},
        {"keys declared in an older pass", false, true, false, false, false, false},
        {"nothing lit", false, false, false, false, false, false},
    };
    const Id item = Id::from("item");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Harness h({.gpu = false});
        TestDialog d;
        bool publish = false;
        std::optional<Id> button;
        d.inner = [&](Ui& body, Vec2 o) {
            Context& ctx = body.ctx();
            button = push_button(body, {{o.x + 10, o.y + 10}, {o.x + 83, o.y + 31}}, "B", ButtonKind::Normal,
                                 false)
                         .id;
            // The item needs a node in the access tree in each pass, since the active descendant
            // refers to it by id.
            ctx.access().node(item).role = Role::MenuItem;
            // The entries are held back until the focus has settled: the lit item is taken when
            // used, so an earlier pass would have consumed it before the one examined.
            if (!publish) return;
            const ViewportId vp = body.viewport();
            if (c.lit) ctx.memory().put(Id::of("menu-lit-item", vp), item);
            // One less than the current pass number makes the entry look left over from the pass
            // before.
            const std::uint64_t pass = ctx.viewport_pass(vp) - (c.keys_this_pass ? 0 : 1);
            if (c.keys) ctx.memory().put(Id::of("keys-with", vp), KeysWith{item, pass});
        };
        h.run(d.fn(), 2);
        h.focus_window(kWin, true);
        // The button covers 10 to 83 by 10 to 31, so this click gives it the focus.
        if (c.focus_button) h.click({40, 20}, kWin);
        h.run_until_idle(d.fn());
        publish = true;
        h.run(d.fn());
        // The window's own node carries the window's id, hence the same value twice.
        const AccessNode* window = h.ctx().access().find(kWin, kWin);
        const AccessNode* b = h.ctx().access().find(kWin, *button);
        ASSERT_NE(window, nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(window->active_descendant == item, c.on_window);
        EXPECT_EQ(b->active_descendant == item, c.on_button);
        // Left in memory, the entry would keep naming the item after the menu had stopped lighting
        // it.
        EXPECT_FALSE(h.ctx().memory().contains(Id::of("menu-lit-item", kWin))) << "taken, not read";
    }
}

// Every native window starts from it: the desktop groups the windows by the application id and shows the
// program's own icon on each, not a generic picture.
TEST(DialogHost, ViewportBuilderCarriesTheApplicationIdAndTheProgramsIcon) {
    WindowBuilder expected;
    expected.app_id = "kivodownloadmanager";
    expected.icon = app_icon_image(48);
    ASSERT_TRUE(expected.icon);
    EXPECT_EQ(expected.icon->width, 48);
    EXPECT_EQ(expected.icon->height, 48);
    // The size checks would also pass for a fully transparent image, so one pixel of the drawing
    // is sampled.
    EXPECT_EQ(expected.icon->at(24, 16).a, 255) << "a picture, not an empty square";
    // Compares whole builders, so a further default set in viewport_builder has to be added to the
    // expected one here; title and size are left to the caller, as TestDialog does.
    EXPECT_EQ(viewport_builder(), expected);
}

}  // namespace
}  // namespace kzo::ui
