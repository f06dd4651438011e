// The main window's start plan and its zoom steps.

#include <gtest/gtest.h>

#include "app/window/base/window_namespace.hpp"
#include "app/window/main/frame_hooks.hpp"
#include "app/window/main/looks/look_follow.hpp"
#include "app/window/main/main_frame.hpp"
#include "app/window/main/start/run_window.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "model/settings.hpp"
#include "platform/files/fs_helpers.hpp"
#include "testing/eventually.hpp"
#include "testing/temp_dir.hpp"
#include "ui/testing/harness.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {
namespace {

TEST(InterfacePercent, ZoomTable) {
    const std::vector<std::pair<float, std::uint16_t>> cases = {
        {1.0f, 100}, {1.05f, 100},  {1.06f, 110}, {1.125f, 115}, {1.13f, 115}, {1.175f, 120}, {1.174f, 115},
        {1.2f, 120}, {1.375f, 150}, {1.12f, 110}, {1.37f, 125},  {1.5f, 150},  {3.0f, 200},   {0.5f, 100},
    };
    for (auto [zoom, percent] : cases) EXPECT_EQ(interface_percent(zoom), percent) << zoom;
}

// Both rectangles are the same and start at the origin, so no case here can tell which of the two
// the plan reads.
Monitor monitor(float w, float h) {
    return Monitor{Rect{{0, 0}, {w, h}}, Rect{{0, 0}, {w, h}}, 1};
}

// A saved rectangle is taken whole or not at all.
TEST(MainWindowPlan, SavedPlacementOnlyWhenUsable) {
    model::Settings s = model::default_settings();
    const std::vector<Monitor> screen = {monitor(1280, 800)};
    struct Case {
        std::optional<model::WindowRect> saved;
        bool zoom_override, used;
    };
    // The sizes 599 and 299 are each one below the 600 x 300 minimum. The corner at 1250 still
    // lies 30 points inside the 1280 wide monitor and is refused too, so being just inside the
    // right edge is not enough. The last row repeats the accepted rectangle: the zoom override
    // alone turns it down.
    const std::vector<Case> cases = {
        {std::nullopt, false, false},
        {model::WindowRect{100, 50, 700, 400}, false, true},
        {model::WindowRect{100, 50, 599, 400}, false, false},
        {model::WindowRect{100, 50, 700, 299}, false, false},
        // Its corner on no monitor (the monitor it was on is gone).
        {model::WindowRect{1250, 50, 700, 400}, false, false},
        {model::WindowRect{-45, 50, 700, 400}, false, false},
        {model::WindowRect{100, 50, 700, 400}, true, false},
    };
    for (const Case& c : cases) {
        s.window = c.saved;
        const MainWindowPlan plan = main_window_plan(s, 1.0f, false, screen, c.zoom_override, false, {});
        // The expected title holds the version number, so a title with another version fails here.
        EXPECT_EQ(*plan.builder.title, "Kivo Download Manager 1.0.1");
        EXPECT_EQ(*plan.builder.min_inner_size, (Vec2{600, 300}));
        if (c.used) {
            EXPECT_EQ(*plan.builder.position, (Vec2{100, 50}));
            EXPECT_EQ(*plan.builder.inner_size, (Vec2{700, 400}));
        } else {
            // Nothing of a refused rectangle is kept: 599 x 400 is not widened to 600 x 400 but
            // gives way to the first window's size, with no position set.
            EXPECT_FALSE(plan.builder.position.has_value());
            EXPECT_EQ(*plan.builder.inner_size, (Vec2{930, 470}));
        }
    }
}

// Without a usable placement the first window is 930 x 470 at the zoom, whatever the monitor, the tree or
// the test mode.
TEST(MainWindowPlan, TheFirstWindowIsItsOwnSizeAtTheZoom) {
    model::Settings s = model::default_settings();
    struct Case {
        std::vector<Monitor> monitors;
        bool show_categories;
        float zoom;
    };
    // The 800 x 600 monitor is narrower than the window, which is still not cut down to fit, and
    // the empty list shows that no monitor has to be known.
    const std::vector<Case> cases = {
        {{monitor(1920, 1080)}, true, 1.0f},
        {{monitor(1920, 1080)}, false, 1.0f},
        {{monitor(1600, 1000)}, true, 1.1f},
        {{monitor(800, 600)}, true, 1.0f},
        {{}, true, 1.5f},
    };
    for (const Case& c : cases) {
        s.show_categories = c.show_categories;
        for (const bool offscreen : {false, true}) {
            const MainWindowPlan plan = main_window_plan(s, c.zoom, false, c.monitors, false, offscreen, {});
            EXPECT_EQ(*plan.builder.inner_size, (Vec2{930 * c.zoom, 470 * c.zoom}))
                << c.monitors.size() << " " << c.show_categories << " " << c.zoom << " " << offscreen;
        }
    }
}

TEST(MainWindowPlan, ZoomHiddenAndTestMode) {
    model::Settings s = model::default_settings();
    s.window_maximized = true;
    // The first flag hides the window; the two after the monitors are the zoom override and the
    // test mode. All three are plain bools, so a swapped pair still compiles. At zoom 1.25 the
    // size is 930 * 1.25 = 1162.5 by 470 * 1.25 = 587.5, not rounded to whole points.
    MainWindowPlan zoomed = main_window_plan(s, 1.25f, true, {}, false, false, {});
    EXPECT_EQ(*zoomed.builder.inner_size, (Vec2{1162.5f, 587.5f}));
    EXPECT_EQ(zoomed.builder.visible, false);
    EXPECT_TRUE(zoomed.maximize);
    const MainWindowPlan test = main_window_plan(s, 1.0f, false, {}, false, true, std::string("12.5,-3"));
    EXPECT_EQ(*test.builder.position, (Vec2{12.5f, -3}));
    EXPECT_EQ(test.builder.activate, false);
    EXPECT_EQ(test.builder.taskbar, false);
    // The settings still ask for a maximized window here; the test mode overrules them.
    EXPECT_FALSE(test.maximize);
    EXPECT_FALSE(test.builder.visible.has_value());
    const MainWindowPlan spaced =
        main_window_plan(s, 1.0f, false, {}, false, true, std::string(" 10.5 , -3 "));
    EXPECT_EQ(*spaced.builder.position, (Vec2{10.5f, -3})) << "both halves are read trimmed";
    // The text must be exactly two numbers. A third one spoils it rather than being dropped, and
    // whatever cannot be read puts the window at -20000, -20000, far off a usual desktop.
    for (const char* bad : {"12", "x,3", "1,2,3", ""}) {
        const MainWindowPlan p = main_window_plan(s, 1.0f, false, {}, false, true, std::string(bad));
        EXPECT_EQ(*p.builder.position, (Vec2{-20000, -20000})) << bad;
    }
}

TEST(SlowStartHook, WholeMillisecondsOnly) {
    // Spaces around the number and one leading plus are accepted. 18446744073709551615 is the
    // largest 64-bit value, and one more gives no value instead of wrapping round to 0. Zero is a
    // value of its own, distinct from none.
    const std::vector<std::pair<std::string, std::optional<std::uint64_t>>> cases = {
        {"250", 250},
        {" +250 ", 250},
        {"0", 0},
        {"18446744073709551615", 18446744073709551615u},
        {"18446744073709551616", std::nullopt},
        {"250ms", std::nullopt},
        {"-250", std::nullopt},
        {"+", std::nullopt},
        {"", std::nullopt},
        {"2.5", std::nullopt},
    };
    for (const auto& [value, ms] : cases) EXPECT_EQ(slow_start_ms(value), ms) << value;
}

TEST(FirstFrameHook, HeldBackOnlyForTheNamedRendererInTestMode) {
    ::unsetenv("KZO_TEST_NO_FIRST_FRAME");
    EXPECT_FALSE(first_frame_held_back(RendererKind::OpenGl));
    ::setenv("KZO_TEST_NO_FIRST_FRAME", " OpenGL ", 1);
    // KZO_OFFSCREEN is read once per process; the test binary runs in the test mode or not at all.
    if (std::getenv("KZO_OFFSCREEN") != nullptr && std::string_view(std::getenv("KZO_OFFSCREEN")) == "1") {
        // The name matches despite the spaces around it. The variable was unset for the call
        // above, so its value must not be remembered from one call to the next.
        EXPECT_TRUE(first_frame_held_back(RendererKind::OpenGl));
        EXPECT_FALSE(first_frame_held_back(RendererKind::Llvmpipe));
    } else {
        // Outside the test mode the variable has no effect, even when it names the renderer asked
        // about.
        EXPECT_FALSE(first_frame_held_back(RendererKind::OpenGl));
    }
    ::unsetenv("KZO_TEST_NO_FIRST_FRAME");
}

// The stall waits for the first frame and 5 s of the run, only for OpenGL, and comes once.
TEST(GlStallHook, RunsOnceInAnOpenGlWindowFiveSecondsIn) {
    struct Case {
        const char* label;
        GlStallFacts facts;
        bool due;
    };
    // Each refused row fails on a single fact. Those not about time use 9000 ms, so that the time
    // cannot be the reason; 5000 against 4999 fixes the limit as inclusive.
    const Case cases[] = {
        {"due", {true, RendererKind::OpenGl, true, 5000, false}, true},
        {"not asked", {false, RendererKind::OpenGl, true, 9000, false}, false},
        {"software drawing", {true, RendererKind::Llvmpipe, true, 9000, false}, false},
        {"before the first frame", {true, RendererKind::OpenGl, false, 9000, false}, false},
        {"too early", {true, RendererKind::OpenGl, true, 4999, false}, false},
        {"ran before", {true, RendererKind::OpenGl, true, 9000, true}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(gl_stall_due(c.facts), c.due) << c.label;
}

}  // namespace
}  // namespace kzo::window

namespace kzo::window {
namespace {

TEST(LookFollow, EffectiveDarkTable) {
    model::Settings s = model::default_settings();
    // The desktop's look counts only while dark_mode_support is on; always_dark wins even with the
    // support off.
    const std::vector<std::tuple<bool, bool, bool, bool>> cases = {
        // always_dark, dark_mode_support, desktop dark, dark
        {false, true, false, false}, {false, true, true, true}, {false, false, true, false},
        {true, false, false, true},  {true, true, false, true},
    };
    for (auto [always, support, desktop, dark] : cases) {
        s.always_dark = always;
        s.dark_mode_support = support;
        EXPECT_EQ(effective_dark(s, desktop), dark) << always << support << desktop;
    }
}

TEST(LookFollow, DesktopDarkAndAlwaysDarkReachThePalette) {
    kzo::testing::TempDir dir("look-follow");
    const auto look_file = dir.path() / "look.txt";
    // The file stands in for the desktop's own setting, so the result does not depend on the
    // machine running the test.
    ASSERT_TRUE(platform::write_text_file(look_file, "dark=1\n"));
    ::setenv("KZO_PERSONALIZE_KEY", look_file.c_str(), 1);
    testing::Harness h({.gpu = false});
    LookFollow look;
    model::Settings s = model::default_settings();
    // Each try calls follow_look again before reading the palette, as a run of frames would. The
    // settings are captured by reference, so the changes made below reach the next try.
    auto frames_until = [&](bool dark) {
        return kzo::testing::eventually(
            [&] {
                follow_look(look, s, h.ctx());
                return theme::dark_mode_active() == dark;
            },
            std::chrono::seconds(10), std::chrono::milliseconds(20));
    };
    EXPECT_TRUE(frames_until(true)) << "the desktop's dark look was not followed";
    s.dark_mode_support = false;
    // Clearing last_check drops what the earlier tries recorded, so the changed setting is not
    // judged by when the look was last checked.
    look.last_check.reset();
    EXPECT_TRUE(frames_until(false));
    // The support stays off from the step before, so only always_dark can bring the dark palette
    // back.
    s.always_dark = true;
    look.last_check.reset();
    EXPECT_TRUE(frames_until(true));
    ::unsetenv("KZO_PERSONALIZE_KEY");
    // The dark flag is shared by the whole process and the last step leaves it on, so it is put
    // back for the tests that run afterwards.
    theme::set_dark_mode_active(false);
}

}  // namespace
}  // namespace kzo::window
