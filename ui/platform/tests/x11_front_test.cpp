// Bringing a window to the front under Xvfb: with openbox through _NET_ACTIVE_WINDOW (a minimised window
// comes back first), without a window manager by the focus itself; a window that is gone gives false.

#include "ui/platform/x11_front.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "testing/xvfb_display.hpp"
#include "ui/platform/tests/x_client.hpp"

namespace kzo::ui::x11 {
namespace {

using namespace std::chrono_literals;
using testing::XvfbDisplay;

// Mapping a window and its activation are not one step, so this asks up to 150 times with 20 ms
// between, about 3 s in all, and returns at the first match.
bool becomes_active(const std::string& display, unsigned long id) {
    for (int i = 0; i < 150; ++i) {
        if (test_x::active_window(display) == id) return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

TEST(WindowToFront, TheWindowManagerActivatesItEvenWhenMinimised) {
    KZO_SKIP_WITHOUT_XVFB(true);
    auto display = XvfbDisplay::start();
    ASSERT_TRUE(display) << display.error();
    test_x::TestWindow first(display->name(), "first");
    ASSERT_TRUE(becomes_active(display->name(), first.id()));
    test_x::TestWindow second(display->name(), "second");
    // The second window must have become active first; otherwise the check below could pass with
    // the first one simply still in front.
    ASSERT_TRUE(becomes_active(display->name(), second.id()));

    EXPECT_TRUE(bring_window_to_front(display->name(), first.id()));
    // Read once, without polling: a true result has to mean that the window is active by the time
    // the call returns.
    EXPECT_EQ(test_x::active_window(display->name()), first.id());

    ASSERT_TRUE(display->run("xdotool", {"windowminimize", "--sync", std::to_string(second.id())}));
    EXPECT_TRUE(bring_window_to_front(display->name(), second.id()));
    EXPECT_EQ(test_x::active_window(display->name()), second.id());
    // WM_STATE tells a window shown again from one that is active by name only: it reads Normal
    // when shown and Iconic while minimised.
    const auto state = display->run("xprop", {"-id", std::to_string(second.id()), "WM_STATE"});
    ASSERT_TRUE(state) << state.error();
    EXPECT_NE(state->find("Normal"), std::string::npos) << *state;

    EXPECT_FALSE(bring_window_to_front(display->name(), 0x7ffffff0ul, 100ms)) << "no such window";
}

TEST(WindowToFront, WithoutAWindowManagerItTakesTheFocus) {
    KZO_SKIP_WITHOUT_XVFB(false);
    auto display = XvfbDisplay::start({.window_manager = false});
    ASSERT_TRUE(display) << display.error();
    test_x::TestWindow window(display->name(), "alone");
    EXPECT_TRUE(bring_window_to_front(display->name(), window.id()));
    const auto focus = display->run("xdotool", {"getwindowfocus"});
    ASSERT_TRUE(focus) << focus.error();
    // xdotool prints the id in decimal with a line end, where std::stoul stops reading.
    EXPECT_EQ(std::stoul(*focus), window.id());
}

}  // namespace
}  // namespace kzo::ui::x11
