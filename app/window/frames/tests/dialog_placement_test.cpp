/*
 * Checks how secondary windows are placed on the desktop. The first two tests feed tables of
 * rectangles to the placement functions over the same pair of side-by-side monitors, the second
 * one shorter. The last test drives whole frames through a harness and reads back the notice
 * window's final rectangle, so it also covers the path from a posted notice to a placed window.
 */
#include "app/window/frames/dialog_placement.hpp"

#include <gtest/gtest.h>

#include "app/window/base/window_namespace.hpp"
#include "app/window/frames/secondary_windows.hpp"
#include "app/window/frames/tests/frames_update.hpp"
#include "app/window/tests/fake_window_model.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "ui/host/dialog_host.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::window {
namespace {

// The taskbar is cut from the bottom of the work area: a 1080-high monitor leaves 1040 for
// dialogs, which the expected positions below depend on.
Monitor monitor(Rect area, float taskbar = 40) {
    return {area, Rect{area.min, {area.max.x, area.max.y - taskbar}}, 1};
}

TEST(DialogPlacement, MonitorForARectangle) {
    const std::vector<Monitor> two{monitor({{0, 0}, {1920, 1080}}), monitor({{1920, 0}, {3200, 1024}})};
    struct Case {
        Rect r;
        std::optional<std::size_t> want;
    };
    // The second rectangle has 120 of its 600 width on the first monitor and 480 on the second, so
    // index 1 wins. The third has 200 on each, and the tie goes to the lower index.
    const Case cases[] = {
        {{{100, 100}, {900, 700}}, 0},     {{{1800, 100}, {2400, 700}}, 1},  // more of it on the second
        {{{1720, 100}, {2120, 700}}, 0},    // an even split: the first keeps it
        {{{4000, 200}, {4400, 500}}, 1},    // off every monitor: the nearest
        {{{-900, 2000}, {-500, 2300}}, 0},  // below and left of everything
    };
    for (const Case& c : cases) EXPECT_EQ(monitor_for_rect(c.r, two), c.want) << c.r.min.x;
    // An empty monitor list must give no index at all, since 0 would point past its end.
    EXPECT_EQ(monitor_for_rect({{0, 0}, {10, 10}}, {}), std::nullopt);
}

TEST(DialogPlacement, CentredCascadedAndKeptOnAMonitor) {
    const std::vector<Monitor> two{monitor({{0, 0}, {1920, 1080}}), monitor({{1920, 0}, {3200, 1024}})};
    const Vec2 size{300, 200};
    struct Case {
        const char* what;
        DialogPlacement p;
        Vec2 want;
    };
    // Centring 300x200 over a main window centred at (500, 400) gives (350, 300). Step 19 adds 532
    // and ends at 1032, within 1040; step 20 would end at 1060, so the run has 20 positions and
    // step 21 lands where step 1 does. Mirrored, step 12 reaches x = 14 and step 13 would be at
    // -14, so it restarts at the centre.
    const Case cases[] = {
        {"centred", {Rect{{100, 100}, {900, 700}}, size, 0, false, {}}, {350, 300}},
        {"second and third 28 pt on", {Rect{{100, 100}, {900, 700}}, size, 2, false, {}}, {406, 356}},
        {"to the left when mirrored", {Rect{{100, 100}, {900, 700}}, size, 2, true, {}}, {294, 356}},
        {"the last step that fits above the taskbar",
         {Rect{{100, 100}, {900, 700}}, size, 19, false, {}},
         {882, 832}},
        {"later ones start from the centre again",
         {Rect{{100, 100}, {900, 700}}, size, 21, false, {}},
         {378, 328}},
        {"mirrored, the left edge ends the run",
         {Rect{{100, 100}, {900, 700}}, size, 13, true, {}},
         {350, 300}},
        {"held above the taskbar", {Rect{{1000, 700}, {1800, 1300}}, size, 0, false, {}}, {1250, 840}},
        {"into the monitor with more of it",
         {Rect{{1800, 100}, {2600, 700}}, size, 0, false, {}},
         {2050, 300}},
        {"a main window off every monitor",
         {Rect{{5000, 100}, {5800, 700}}, size, 0, false, {}},
         {2900, 300}},
        {"no main window: kept where shown", {std::nullopt, size, 0, false, {500, 400}}, {500, 400}},
        {"no main window and barely shown: the primary's middle",
         {std::nullopt, size, 0, false, {1890, 1050}},
         {810, 420}},
    };
    for (const Case& c : cases) EXPECT_EQ(dialog_position(c.p, two), c.want) << c.what;
    // Without monitors the centre stands.
    EXPECT_EQ(dialog_position({Rect{{5000, 100}, {5800, 700}}, size, 0, false, {}}, {}), (Vec2{5250, 300}));
}

TEST(DialogPlacement, TheNoticeWindowStaysOnTheScreen) {
    testing::FakeWindowModel door;
    WindowsState state;
    door.posted_notice = app::Notice{"Export", "The list could not be saved: disk full"};
    // A main window larger than the screen: centred over it the notice would hang past the screen's edge.
    testing::Harness h({.screen = {500, 300}, .gpu = false, .root_size = {800, 600}});
    h.run([&](Ui& root) { testing::frames_update(door, state, root); }, 3);
    const ViewportInfo* notice = h.ctx().info(dialog_window_id("notice"));
    // Both asserts stop the test before a missing window or an unset rectangle is dereferenced
    // below.
    ASSERT_NE(notice, nullptr);
    ASSERT_TRUE(notice->outer);
    EXPECT_GE(notice->outer->min.x, 0);
    EXPECT_GE(notice->outer->min.y, 0);
    EXPECT_LE(notice->outer->max.x, 500);
    EXPECT_LE(notice->outer->max.y, 300);
}

}  // namespace
}  // namespace kzo::window
