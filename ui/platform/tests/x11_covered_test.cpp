// Whether another program's window lies over a window, under Xvfb with openbox: a window over it counts
// until it moves away or is minimized; one of this process's does not; a window that is not there counts
// as covered, so a click brings it up rather than hiding it.

#include "ui/platform/x11_covered.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "testing/xvfb_display.hpp"
#include "ui/platform/tests/x_client.hpp"

namespace kzo::ui::x11 {
namespace {

using namespace std::chrono_literals;
using testing::XvfbDisplay;

// A window of this process (0) or, by its _NET_WM_PID, of another one.
test_x::WindowTraits traits(unsigned long beyond) {
    test_x::WindowTraits t;
    t.pid = static_cast<unsigned long>(getpid()) + beyond;
    return t;
}

TEST(WindowCovered, AnotherProgramsWindowOverItCountsUntilItGoesAside) {
    KZO_SKIP_WITHOUT_XVFB(true);
    auto display = XvfbDisplay::start();
    ASSERT_TRUE(display) << display.error();
    const std::string name = display->name();
    const auto place = [&](unsigned long id, int x, int y) {
        ASSERT_TRUE(display->run("xdotool", {"windowsize", "--sync", std::to_string(id), "300", "200"}));
        ASSERT_TRUE(display->run(
            "xdotool", {"windowmove", "--sync", std::to_string(id), std::to_string(x), std::to_string(y)}));
    };
    test_x::TestWindow ours(name, "ours", traits(0));
    test_x::TestWindow other(name, "other", traits(1));
    ASSERT_NO_FATAL_FAILURE(place(ours.id(), 100, 100));
    ASSERT_NO_FATAL_FAILURE(place(other.id(), 250, 200));
    ASSERT_TRUE(display->run("xdotool", {"windowactivate", "--sync", std::to_string(other.id())}));
    // The window manager restacks as it goes: asked again until it has.
    const auto settles_to = [&](bool want) {
        for (int i = 0; i < 100; ++i) {
            if (window_covered(name, ours.id()) == want) return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    };
    EXPECT_TRUE(settles_to(true)) << "overlapped from above";

    ASSERT_NO_FATAL_FAILURE(place(other.id(), 500, 400));
    EXPECT_TRUE(settles_to(false)) << "beside it";

    ASSERT_NO_FATAL_FAILURE(place(other.id(), 150, 150));
    ASSERT_TRUE(settles_to(true));
    ASSERT_TRUE(display->run("xdotool", {"windowminimize", "--sync", std::to_string(other.id())}));
    EXPECT_TRUE(settles_to(false)) << "minimized";

    test_x::TestWindow own(name, "own", traits(0));
    ASSERT_NO_FATAL_FAILURE(place(own.id(), 150, 150));
    ASSERT_TRUE(display->run("xdotool", {"windowactivate", "--sync", std::to_string(own.id())}));
    EXPECT_TRUE(settles_to(false)) << "the program's own window";

    EXPECT_TRUE(window_covered(name, 0x7ffffff0ul)) << "no such window";
}

}  // namespace
}  // namespace kzo::ui::x11
