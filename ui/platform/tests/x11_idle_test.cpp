// The user's idle time from the X server's screen-saver extension under Xvfb: it grows while nobody
// touches the keyboard or the mouse, falls back when xdotool types or moves the pointer, and is none
// without a connection or in a Wayland session.

#include "ui/platform/x11_idle.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "testing/environment.hpp"
#include "testing/eventually.hpp"
#include "testing/xvfb_display.hpp"

namespace kzo::ui::x11 {
namespace {

using namespace std::chrono_literals;
using testing::XvfbDisplay;

TEST(InputIdle, GrowsWhileUntouchedAndFallsBackWithInput) {
    KZO_SKIP_WITHOUT_XVFB(true);
    kzo::testing::ScopedVariable x_only{"WAYLAND_DISPLAY", std::nullopt};
    auto display = XvfbDisplay::start();
    ASSERT_TRUE(display) << display.error();
    for (const auto& input :
         {std::vector<std::string>{"type", "kzo"}, std::vector<std::string>{"mousemove", "40", "40"}}) {
        std::optional<std::chrono::milliseconds> before;
        ASSERT_TRUE(kzo::testing::eventually(
            [&] {
                before = input_idle_time_on(display->name());
                return before && *before >= 1500ms;
            },
            30s, 100ms))
            << "the idle time grows while nothing happens";
        ASSERT_TRUE(display->run("xdotool", input));
        const auto after = input_idle_time_on(display->name());
        ASSERT_TRUE(after);
        EXPECT_LT(*after, *before) << input.front() << " counts as the user at the computer";
    }
}

TEST(InputIdle, NoneInAWaylandSessionThoughTheXServerAnswers) {
    KZO_SKIP_WITHOUT_XVFB(true);
    auto display = XvfbDisplay::start();
    ASSERT_TRUE(display) << display.error();
    {
        kzo::testing::ScopedVariable unset{"WAYLAND_DISPLAY", std::nullopt};
        ASSERT_TRUE(input_idle_time_on(display->name())) << "the X server's idle time is read";
    }
    kzo::testing::ScopedVariable wayland{"WAYLAND_DISPLAY", "wayland-0"};
    EXPECT_EQ(input_idle_time_on(display->name()), std::nullopt);
}

TEST(InputIdle, NoneWithoutAConnection) {
    EXPECT_EQ(input_idle_time(nullptr), std::nullopt);
    EXPECT_EQ(input_idle_time_on(":9999"), std::nullopt);
}

}  // namespace
}  // namespace kzo::ui::x11
