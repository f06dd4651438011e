// Fitting a window into its monitor's work area, and the resize borders of an undecorated window.

#include "app/window/frames/window_fitting.hpp"

#include <gtest/gtest.h>

#include "app/window/base/window_namespace.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::window {
namespace {

using testing::Harness;

// The corner is that of the outer rectangle. The whole frame lies to the left of and above the
// content: a frame of {10, 30} moves the content by that much and makes the outer size larger by
// the same amount.
ViewportInfo window_at(Vec2 corner, Vec2 inner, Vec2 frame = {0, 0}) {
    ViewportInfo info;
    info.inner = Rect::from_size(corner + frame, inner);
    info.outer = Rect::from_size(corner, inner + frame);
    return info;
}

// In the expected fit the size comes first and the position second. An empty one means that part
// is left alone, so {} asks for no change at all.
struct FitCase {
    const char* what;
    ViewportInfo info;
    Rect work;
    Vec2 minimum;
    std::optional<Vec2> preferred;
    WindowFit fit;
};

TEST(WindowFit, HoldsTheWindowWithinTheWorkArea) {
    const Rect screen{{0, 0}, {1280, 800}};
    ViewportInfo maximized = window_at({0, 0}, {1400, 900});
    // At 1400 by 900 this window is larger than the screen, so without the flag it would be shrunk
    // like the second case.
    maximized.maximized = true;
    // The room is the work area less 16 across and 40 down, here 1264 by 760. A window that sticks
    // out is moved back just far enough: 1280 - 930 = 350 and 800 - 470 = 330, or 340 and 300 when
    // a frame of 10 by 30 is added. The room wins over the minimum: on a 300 by 200 monitor the
    // size is 284 by 160, although 600 by 300 was the least wanted.
    const FitCase cases[] = {
        {"fits already", window_at({100, 100}, {930, 470}), screen, {600, 300}, std::nullopt, {}},
        {"too big: the room, moved in",
         window_at({100, 100}, {1400, 900}),
         screen,
         {600, 300},
         std::nullopt,
         {Vec2{1264, 760}, Vec2{16, 40}}},
        {"partly off the work area",
         window_at({1000, 600}, {930, 470}),
         screen,
         {600, 300},
         std::nullopt,
         {std::nullopt, Vec2{350, 330}}},
        {"the frame counts in the outer size",
         window_at({1000, 600}, {930, 470}, {10, 30}),
         screen,
         {600, 300},
         std::nullopt,
         {std::nullopt, Vec2{340, 300}}},
        {"below the minimum",
         window_at({0, 0}, {300, 200}),
         screen,
         {600, 300},
         std::nullopt,
         {Vec2{600, 300}, std::nullopt}},
        {"preferred taller than the room: 17 wider for the bar",
         window_at({0, 0}, {400, 400}),
         screen,
         {120, 120},
         Vec2{620, 900},
         {Vec2{637, 760}, std::nullopt}},
        {"preferred that fits",
         window_at({0, 0}, {400, 400}),
         screen,
         {120, 120},
         Vec2{620, 540},
         {Vec2{620, 540}, std::nullopt}},
        {"a monitor smaller than the minimum",
         window_at({0, 0}, {930, 470}),
         Rect{{0, 0}, {300, 200}},
         {600, 300},
         std::nullopt,
         {Vec2{284, 160}, std::nullopt}},
        {"the work area off the origin",
         window_at({0, 0}, {930, 470}),
         Rect{{1280, 24}, {2560, 824}},
         {600, 300},
         std::nullopt,
         {std::nullopt, Vec2{1280, 24}}},
        {"maximized: left alone", maximized, screen, {600, 300}, std::nullopt, {}},
    };
    for (const FitCase& c : cases) {
        EXPECT_EQ(plan_window_fit(c.info, c.work, c.minimum, c.preferred), c.fit) << c.what;
    }
    // Neither rectangle is known for this window, so there is nothing to measure and no change may
    // be asked for.
    ViewportInfo unknown;
    EXPECT_EQ(plan_window_fit(unknown, screen, {600, 300}, std::nullopt), WindowFit{});
}

TEST(WindowFit, TheWindowIsAskedForItsNewSizeAndPlace) {
    Harness h({.gpu = false, .root_size = {1400, 900}});
    bool looked = false;
    h.run([&](Ui& ui) { looked = fit_window_to_monitor(ui.ctx(), {600, 300}, std::nullopt); });
    EXPECT_TRUE(looked);
    // The new size is only requested during the first frame; this empty one gives the window's
    // info time to show it.
    h.run([](Ui&) {});
    const ViewportInfo* info = h.ctx().info(Context::root());
    ASSERT_NE(info, nullptr);
    ASSERT_TRUE(info->inner.has_value());
    EXPECT_EQ(info->inner->size(), (Vec2{1264, 760}));
}

// The edge is a direction: -1 is left or top, 1 is right or bottom, and 0 means that axis is not
// resized. A corner has both parts set.
struct BorderCase {
    Vec2 at;
    Vec2 edge;
    CursorIcon cursor;
};

TEST(ResizeBorders, APressOnAnEdgeOrCornerHandsTheResizeOver) {
    // A corner reaches further along the edge than the border is thick: {797, 8} is 8 below the
    // top and still resizes both ways. Opposite sides share a cursor, so only the edge tells left
    // from right or top from bottom.
    const BorderCase cases[] = {
        {{1, 300}, {-1, 0}, CursorIcon::ResizeHorizontal}, {{798, 300}, {1, 0}, CursorIcon::ResizeHorizontal},
        {{400, 1}, {0, -1}, CursorIcon::ResizeVertical},   {{400, 598}, {0, 1}, CursorIcon::ResizeVertical},
        {{2, 2}, {-1, -1}, CursorIcon::ResizeNwSe},        {{797, 597}, {1, 1}, CursorIcon::ResizeNwSe},
        {{797, 8}, {1, -1}, CursorIcon::ResizeNeSw},       {{8, 597}, {-1, 1}, CursorIcon::ResizeNeSw},
    };
    for (const BorderCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.at.x << "," << c.at.y);
        // Each case gets a new harness, because the resizes started are collected in a list and
        // exactly one is expected.
        Harness h({.gpu = false, .root_size = {800, 600}});
        const auto frame = [](Ui& ui) { window_resize_borders(ui, ui.max_rect()); };
        h.run(frame, 2);
        h.move(c.at);
        // The move gets a frame before the press, so the cursor is checked while the pointer only
        // hovers.
        h.run(frame);
        EXPECT_EQ(h.platform().cursor(Context::root()), c.cursor);
        h.press();
        h.run(frame);
        const auto* window = h.platform().window(Context::root());
        ASSERT_NE(window, nullptr);
        // The press must hand the resize over once; a second request for the same press would fail
        // here.
        ASSERT_EQ(window->resizes_started.size(), 1u);
        EXPECT_EQ(window->resizes_started.front(), c.edge);
    }
}

TEST(ResizeBorders, TheMiddleOfTheWindowHasNone) {
    Harness h({.gpu = false, .root_size = {800, 600}});
    const auto frame = [](Ui& ui) { window_resize_borders(ui, ui.max_rect()); };
    h.run(frame, 2);
    // The point is far from all four edges, so the press must stay with the window's content and
    // start no resize.
    h.move({400, 300}).press();
    h.run(frame);
    EXPECT_TRUE(h.platform().window(Context::root())->resizes_started.empty());
}

}  // namespace
}  // namespace kzo::window
