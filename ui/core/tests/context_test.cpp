// The pass cycle, interaction and focus rules, windows and the thread-safe handle, through the harness.

#include "ui/core/context.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include "ui/core/tests/sample_dialog.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::ui {
namespace {

using testing::Harness;
using testing::HarnessOptions;

// The overlap with kB spans x 40 to 60 and y 20 to 30. The tests pick their points from this: (50,
// 25) lies in both, (20, 15) in kA alone and (80, 35) in kB alone.
const Rect kA{{10, 10}, {60, 30}};
const Rect kB{{40, 20}, {90, 40}};  // overlaps kA, registered after it

// The closure from body() captures this, so the Two must outlive every pass that runs it. Each
// pass overwrites the responses, and the tests read them after the run.
struct Two {
    Response a, b;
    bool disable_b = false;
    bool show_b = true;
    std::function<void(Ui&)> body() {
        return [this](Ui& ui) {
            a = ui.interact(kA, Id::from("a"), Sense::button());
            // Leaving here keeps b's response from an earlier pass, so a test must run a pass with
            // show_b set again before it reads b.
            if (!show_b) return;
            // The child covers the same rectangle as its parent, so disabling it affects b without
            // moving it, and a stays enabled.
            Ui inner = ui.child(ui.max_rect());
            if (disable_b) inner.disable();
            b = inner.interact(kB, Id::from("b"), Sense::button());
        };
    }
};

// The first pass registers both rectangles. The click is queued between the passes and answered in
// the second, a pattern that most interaction tests here repeat.
TEST(Interaction, TheLaterWidgetIsOnTopWhereTheyOverlap) {
    Harness h;
    Two t;
    h.run(t.body());
    h.click({50, 25});
    h.run(t.body());
    EXPECT_FALSE(t.a.clicked());
    EXPECT_TRUE(t.b.clicked());
    EXPECT_TRUE(t.b.hovered);
    EXPECT_FALSE(t.a.hovered);
    EXPECT_TRUE(t.a.contains_pointer) << "the pointer is over both; only the top one is hovered";
}

TEST(Interaction, ForegroundAreaIsAboveTheMainBand) {
    Harness h;
    Response under, over;
    auto body = [&](Ui& ui) {
        // The area is made and its widget registered before the one in the main band. By order of
        // registration alone `under` would be on top, so a click on `over` shows that the band is
        // decisive.
        Ui top = ui.area(BandOrder::Foreground, {0, 0});
        over = top.interact(kA, Id::from("over"), Sense::button());
        under = ui.interact(kA, Id::from("under"), Sense::button());
    };
    h.run(body);
    h.click(kA.centre());
    h.run(body);
    EXPECT_TRUE(over.clicked());
    EXPECT_FALSE(under.clicked());
}

TEST(Interaction, DisabledWidgetsTakeNeitherClicksNorFocus) {
    Harness h;
    Two t;
    t.disable_b = true;
    h.run(t.body());
    // This point is inside kB only, as kA ends at x 60, so a missing click comes from the disabled
    // state and not from the overlap.
    h.click({80, 35});
    // The first Tab reaches a. The second would reach b if it were enabled, but wraps round to a
    // instead.
    h.key(Key::Tab).key(Key::Tab);
    h.run(t.body());
    EXPECT_FALSE(t.b.clicked());
    EXPECT_FALSE(t.b.has_focus);
    EXPECT_TRUE(t.a.has_focus) << "Tab skipped the disabled widget and came back round";
}

TEST(Interaction, PressFocusesAndDownOnLastsUntilRelease) {
    Harness h;
    Two t;
    h.run(t.body());
    // The button is pressed and left held, so the next two passes can tell the press itself from
    // the hold.
    h.move({20, 15}).press();
    h.run(t.body());
    EXPECT_TRUE(t.a.down_on);
    EXPECT_TRUE(t.a.has_focus);
    EXPECT_TRUE(t.a.gained_focus);
    // No event is queued for this pass, so down_on has to come from state kept since the last one,
    // while gained_focus must have been cleared.
    h.run(t.body());
    EXPECT_TRUE(t.a.down_on) << "still held";
    EXPECT_FALSE(t.a.gained_focus) << "gained only in the pass it happened";
    h.release();
    h.run(t.body());
    EXPECT_FALSE(t.a.down_on);
    EXPECT_TRUE(t.a.clicked());
}

// A gap of 500 ms still makes a double click and 600 ms does not. The harness clock is moved by
// hand, so no real time passes and the result does not depend on the machine's speed.
TEST(Interaction, DoubleClickWithinTheTime) {
    struct Case {
        int gap_ms;
        bool double_click;
    };
    for (const Case c : {Case{100, true}, Case{500, true}, Case{600, false}}) {
        // A fresh harness for each case keeps the clicks of one gap from pairing with those of the
        // next.
        Harness h;
        Two t;
        h.run(t.body());
        h.click({20, 15});
        h.run(t.body());
        h.clock().advance(std::chrono::milliseconds(c.gap_ms));
        // The second click lands one unit away in each direction, so the two need not hit exactly
        // the same point.
        h.click({21, 16});
        h.run(t.body());
        EXPECT_EQ(t.a.double_clicked, c.double_click) << c.gap_ms << " ms";
        // The second click counts as a click whether or not it also makes a double click.
        EXPECT_TRUE(t.a.clicked());
    }
}

TEST(Interaction, SecondaryClickIsReportedApart) {
    Harness h;
    Two t;
    h.run(t.body());
    h.move({20, 15}).press(Button::Secondary).release(Button::Secondary);
    h.run(t.body());
    EXPECT_TRUE(t.a.secondary_clicked());
    EXPECT_FALSE(t.a.clicked());
}

// One pass without b is enough to lose the focus. Showing b again does not bring it back, and it
// does not fall to a either.
TEST(Focus, IsDroppedWhenTheWidgetIsGone) {
    Harness h;
    Two t;
    h.run(t.body());
    // The first Tab focuses a and the second moves on to b, both within the one pass that follows.
    h.key(Key::Tab).key(Key::Tab);
    h.run(t.body());
    ASSERT_TRUE(t.b.has_focus);
    t.show_b = false;
    h.run(t.body());
    t.show_b = true;
    h.run(t.body());
    EXPECT_FALSE(t.b.has_focus);
    EXPECT_FALSE(t.a.has_focus);
}

TEST(Focus, TabBeforeAnyWidgetExistedFocusesTheFirstOne) {
    Harness h;
    Two t;
    // The key is queued before the first pass, when no widget is registered. The request has to
    // wait until a, the first to register, can take it.
    h.key(Key::Tab);
    h.run(t.body());
    EXPECT_TRUE(t.a.has_focus);
    EXPECT_FALSE(t.b.has_focus);
}

TEST(Focus, RequestAndSurrenderAndAccessFocus) {
    Harness h;
    Two t;
    bool ask = true;
    auto body = [&](Ui& ui) {
        // The request comes before b is registered in this pass, yet b reports the focus in the
        // same pass. It names an Id, so the widget need not exist at the time of the call.
        if (ask) ui.ctx().request_focus(Id::from("b"));
        t.body()(ui);
    };
    h.run(body);
    EXPECT_TRUE(t.b.has_focus);
    // With ask left on, the later passes would request b again and hide the effects of the
    // surrender and of the access action.
    ask = false;
    h.run([&](Ui& ui) {
        ui.ctx().surrender_focus(Id::from("b"));
        t.body()(ui);
    });
    EXPECT_FALSE(t.b.has_focus);
    // An accessibility action enters through the handle as an event of one window, here the root,
    // and is acted on in the next pass.
    h.ctx().handle().push_access_action(Context::root(),
                                        Event::Access{Id::from("a"), AccessAction::Focus, {}});
    h.run(body);
    EXPECT_TRUE(t.a.has_focus);
}

// Two windows each hold a focus of their own. The first Tab goes to the dialog and leaves a alone.
// After the root gets the keyboard the second Tab focuses a, while the dialog's tree still marks
// its OK button as focused.
TEST(Focus, IsKeptPerWindow) {
    Harness h;
    sample::Answer answer{};
    Two t;
    auto body = [&](Ui& ui) {
        t.body()(ui);
        answer = sample::sample_dialog(ui);
    };
    h.run(body);
    h.key(Key::Tab);  // the dialog has the keyboard
    h.run(body);
    EXPECT_FALSE(t.a.has_focus);
    // Window focus decides which window the next key goes to, so this must come before the second
    // Tab.
    h.focus_window(Context::root(), true);
    h.key(Key::Tab);
    h.run(body);
    EXPECT_TRUE(t.a.has_focus);
    EXPECT_NE(h.access_dump(sample::sample_key()).find("\"OK\" focused"), std::string::npos);
}

// show_window runs its closure at once and returns the closure's value: the inner window gives 20,
// the outer adds 1, and the root sees 21 in the same pass.
TEST(Windows, NestedWindowsRunInsideThePassAndRestoreTheCurrentWindow) {
    Harness h;
    const ViewportId outer = Id::from("outer"), inner = Id::from("inner");
    std::vector<ViewportId> seen;
    auto body = [&](Ui& root) {
        // The body clears the list itself, so it holds the order of one run even if the body is
        // run again.
        seen.clear();
        WindowBuilder b;
        b.title = "Outer";
        const int result = root.ctx().show_window(outer, b, [&](Ui& ui) {
            seen.push_back(ui.ctx().current_viewport());
            WindowBuilder ib;
            ib.title = "Inner";
            const int r = ui.ctx().show_window(inner, ib, [&](Ui& iu) {
                seen.push_back(iu.ctx().current_viewport());
                return 20;
            });
            // Read after the inner window returned, this must be the outer window again. Otherwise
            // whatever the outer body does next would go to the wrong window.
            seen.push_back(ui.ctx().current_viewport());
            return r + 1;
        });
        seen.push_back(root.ctx().current_viewport());
        EXPECT_EQ(result, 21);
    };
    h.run(body);
    EXPECT_EQ(seen, (std::vector<ViewportId>{outer, inner, outer, Context::root()}));
    // The three are the root, outer and inner. Nesting adds no passes: the context and the inner
    // window both count one.
    EXPECT_EQ(h.open_windows().size(), 3u);
    EXPECT_EQ(h.ctx().pass().number, 1u);
    EXPECT_EQ(h.ctx().viewport_pass(inner), 1u);
}

// A window's own repaint (an animation's) draws that window alone when nothing else is due: the others keep
// their last drawing, widgets and tree. Any other request, or input, makes the pass draw every window.
TEST(Windows, AWindowsOwnRepaintDrawsItAloneWhileNothingElseIsDue) {
    Harness h;
    const ViewportId anim = Id::from("anim");
    // Gets one entry for each run of the body, so it shows both how often the body ran and whether
    // the root was drawn in that run.
    std::vector<bool> root_drawn;
    auto body = [&](Ui& root) {
        Context& ctx = root.ctx();
        root_drawn.push_back(ctx.window_drawn(Context::root()));
        (void)root.interact(kA, Id::from("a"), Sense::button());
        ctx.access().node(Id::from("a")).label = "root's";
        // A menu the main window's own description opens, left out when the main window is not drawn.
        if (ctx.window_drawn(Context::root()))
            ctx.show_window(Id::from("menu"), WindowBuilder{},
                            [](Ui& ui) { ui.painter().rect(kA, Radii{}, kBlack); });
        WindowBuilder b;
        b.title = "Animation";
        ctx.show_window(anim, b, [&](Ui& ui) {
            // The colour follows the pass number, so the window's content differs from one pass to
            // the next.
            ui.painter().rect(kB, Radii{}, Rgba8::opaque(0, 0, static_cast<std::uint8_t>(ctx.pass().number)));
        });
    };
    h.run(body);
    // The shape lists are compared by address below. An equal pointer means that the window kept
    // the same list, not that it drew an identical one.
    const ShapeList* root_shapes = h.ctx().shapes(Context::root());
    const ShapeList* anim_shapes = h.ctx().shapes(anim);
    const std::string root_tree = h.access_dump();
    // Advancing the clock by the same 20 ms makes this request due, and the harness then runs the
    // last body by itself: root_drawn has two entries after one explicit run.
    h.ctx().request_repaint_of(anim, std::chrono::milliseconds(20));
    h.advance(std::chrono::milliseconds(20));
    EXPECT_EQ(root_drawn, (std::vector<bool>{true, false}));
    EXPECT_EQ(h.ctx().shapes(Context::root()), root_shapes) << "the main window keeps its drawing";
    EXPECT_EQ(h.access_dump(), root_tree) << "and its tree";
    EXPECT_NE(h.ctx().shapes(anim), anim_shapes) << "the animated window is drawn";
    EXPECT_EQ(h.ctx().viewport_pass(Context::root()), 2u) << "its passes still count";
    EXPECT_EQ(h.open_windows().size(), 3u) << "the menu it left out stays open";
    h.ctx().request_repaint_of(anim);
    // The general request is added to the window's own one, and the wider of the two decides what
    // is drawn.
    h.ctx().request_repaint();
    h.advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(root_drawn.back()) << "another request draws every window";
    // The pass just before drew the root again, so the address has to be read anew for the
    // comparison below to mean anything.
    root_shapes = h.ctx().shapes(Context::root());
    h.ctx().request_repaint_of(anim);
    // A pointer move alone is enough input to have every window drawn, although the only repaint
    // asked for is the animated window's.
    h.move(kA.centre());
    h.run(body);
    EXPECT_TRUE(root_drawn.back()) << "input draws every window";
    EXPECT_NE(h.ctx().shapes(Context::root()), root_shapes);
}

// A close request costs one pass, in which the description can read close_requested. This body
// ignores the flag and shows the dialog again, so the platform window stays.
TEST(Windows, CloseRequestIsReportedAndNotActedOn) {
    Harness h;
    auto body = [](Ui& root) { sample::sample_dialog(root); };
    h.run(body);
    h.close_window(sample::sample_key());
    EXPECT_EQ(h.run_until_idle(body), 1);
    const ViewportInfo* info = h.ctx().info(sample::sample_key());
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(info->close_requested);
    EXPECT_NE(h.platform().window(sample::sample_key()), nullptr);
}

// Pixels per point are the native scale times the zoom, 1.25 times 2 giving 2.5, and the factor is
// the same for the dialog and the root.
TEST(Windows, ZoomScalesEveryWindow) {
    Harness h(HarnessOptions{.native_ppp = 1.25f});
    auto body = [](Ui& root) { sample::sample_dialog(root); };
    h.run(body);
    EXPECT_FLOAT_EQ(h.ctx().shapes(sample::sample_key())->ppp, 1.25f);
    h.ctx().set_zoom(2);
    EXPECT_EQ(h.run_until_idle(body), 1) << "a zoom change asks for a pass";
    EXPECT_FLOAT_EQ(h.ctx().shapes(sample::sample_key())->ppp, 2.5f);
    EXPECT_FLOAT_EQ(h.ctx().shapes(Context::root())->ppp, 2.5f);
}

TEST(Context, MemoryIsSharedByAllWindows) {
    Harness h;
    const Id key = Id::from("shared");
    int read = 0;
    h.run([&](Ui& root) {
        root.ctx().show_window(Id::from("one"), {}, [&](Ui& ui) { ui.ctx().memory().put(key, 5); });
        // The order of the two windows matters: get returns null for an absent key, so this
        // dereference needs the put from the first window to have run already in this pass.
        root.ctx().show_window(Id::from("two"), {}, [&](Ui& ui) { read = *ui.ctx().memory().get<int>(key); });
    });
    EXPECT_EQ(read, 5);
}

TEST(Context, CopiedTextReachesTheClipboardAtTheEndOfThePass) {
    Harness h;
    h.run([](Ui& ui) {
        ui.ctx().copy_text("copied");
        // Within the pass the clipboard is still empty, since the text is only handed to the
        // platform when the pass ends.
        EXPECT_EQ(dynamic_cast<HeadlessPlatform&>(ui.ctx().platform()).clipboard(), "");
    });
    EXPECT_EQ(h.platform().clipboard(), "copied");
}

TEST(ContextHandle, WorksFromOtherThreadsAndWakesTheLoop) {
    Harness h;
    h.run([](Ui&) {});
    // The loop must be idle first, or the single pass counted near the end could be left over from
    // start-up and not caused by the handle.
    ASSERT_EQ(h.run_until_idle([](Ui&) {}), 0);
    auto handle = h.ctx().handle();
    const int wakes = h.platform().wakes();
    TextureId id;
    // The worker writes id and the test reads it. Joining at once orders the two accesses, so id
    // needs no lock.
    std::thread([&] {
        // The id is returned on the worker without waiting for a pass. It must match the one the
        // context later finds under the same name.
        id = handle.load_texture("dot", Image(2, 2, kWhite), TexParams{.nearest = true});
        auto defs = font_definitions_from_file(kDefaultFontFile);
        if (defs) handle.set_fonts(std::move(*defs));
    }).join();
    EXPECT_GT(h.platform().wakes(), wakes);
    EXPECT_EQ(h.ctx().textures().find("dot"), id);
    EXPECT_EQ(h.run_until_idle([](Ui&) {}), 1) << "uploads and new fonts take one pass";
    EXPECT_EQ(h.ctx().textures().snapshot().at(id).image->width, 2);
}

// A worker may answer after the window is gone (an icon decoded late): the handle outlives the context and
// its clock, and its requests then do nothing instead of reading the dead clock.
TEST(ContextHandle, OutlivesItsContextAndItsClock) {
    // Declared outside the block so that the handle lives on when the harness, with its context
    // and clock, is destroyed at the closing brace.
    std::optional<ContextHandle> handle;
    {
        Harness h;
        h.run([](Ui&) {});
        handle = h.ctx().handle();
    }
    handle->request_repaint_after(std::chrono::milliseconds(5));
    handle->request_repaint();
    handle->load_texture("late", Image(1, 1, kWhite));
    SUCCEED() << "no read of the destroyed clock or platform (ASan checks this)";
}

}  // namespace
}  // namespace kzo::ui

namespace kzo::ui {
namespace {

// The loop's thread and the test's second thread use passes and quit at the same time, hence the
// atomics.
struct CountingApp final : App {
    std::atomic<int> passes{0};
    std::atomic<int> logic_runs{0};
    std::atomic<bool> quit{false};
    void logic(Context&) override { ++logic_runs; }
    void ui(Ui&) override { ++passes; }
    bool quit_requested() const override { return quit; }
};

// The second thread waits for the first pass, then asks to quit. Without its request the loop
// would sleep on, as nothing else asks for a pass.
TEST(RunLoop, SleepsUntilWokenAndEndsWhenTheAppQuits) {
    Context ctx(std::make_unique<HeadlessPlatform>());
    CountingApp app;
    auto handle = ctx.handle();
    std::thread other([&] {
        while (app.passes.load() == 0) std::this_thread::yield();
        // Set before the request, so that a loop woken by it already finds the flag true. In the
        // other order it could look at quit too early and go back to sleep for good.
        app.quit = true;
        handle.request_repaint();
    });
    EXPECT_EQ(run(ctx, app), 0);
    other.join();
    EXPECT_GE(app.passes.load(), 1);
    // One pass is the initial one and the wake may add a second. A higher count would mean that
    // the loop spins without being asked.
    EXPECT_LE(app.passes.load(), 2) << "no passes while nothing asked";
    EXPECT_EQ(app.logic_runs.load(), app.passes.load());
}

}  // namespace
}  // namespace kzo::ui
