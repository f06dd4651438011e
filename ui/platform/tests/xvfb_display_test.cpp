// The test display the window tests stand on (testing/xvfb_display).

#include "testing/xvfb_display.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace kzo::testing {
namespace {

// Runs two servers side by side, the second at 640x480. xdpyinfo run through b must report b's own
// name and size, which shows that run() reaches the server it was called on.
TEST(XvfbDisplay, EachGetsItsOwnNumberAndStopEndsIt) {
    KZO_SKIP_WITHOUT_XVFB(false);
    auto a = XvfbDisplay::start({.window_manager = false});
    ASSERT_TRUE(a) << a.error();
    auto b = XvfbDisplay::start({.width = 640, .height = 480, .window_manager = false});
    ASSERT_TRUE(b) << b.error();
    EXPECT_NE(a->name(), b->name());
    EXPECT_FALSE(a->has_window_manager());
    auto info = b->run("xdpyinfo", {});
    ASSERT_TRUE(info) << info.error();
    EXPECT_NE(info->find("name of display:    " + b->name()), std::string::npos);
    EXPECT_NE(info->find("dimensions:    640x480 pixels"), std::string::npos);

    // Another test's server may take the freed number at once, so the server is known by a mark on its root.
    ASSERT_TRUE(a->run("xprop", {"-root", "-f", "KZO_MARK", "8s", "-set", "KZO_MARK", "first display"}));
    // After the stop the query may fail or reach a newer server without the mark; both pass. b is
    // asked last, since stopping a must leave it running.
    a->stop();
    const auto after = a->run("xprop", {"-root", "KZO_MARK"});
    EXPECT_FALSE(after && after->find("first display") != std::string::npos) << "the server outlived stop()";
    EXPECT_TRUE(b->run("xdpyinfo", {}));
}

TEST(XvfbDisplay, WindowManagerIsReadyWhenStartReturns) {
    KZO_SKIP_WITHOUT_XVFB(true);
    auto d = XvfbDisplay::start();
    ASSERT_TRUE(d) << d.error();
    EXPECT_TRUE(d->has_window_manager());
    // Asked once, with no retry: a window manager that came up only after start() returned would
    // fail here.
    auto check = d->run("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"});
    ASSERT_TRUE(check) << check.error();
    EXPECT_NE(check->find("window id"), std::string::npos) << *check;
}

TEST(XvfbDisplay, ProcessDisplayPutsBackWhatWasThere) {
    KZO_SKIP_WITHOUT_XVFB(false);
    auto d = XvfbDisplay::start({.window_manager = false});
    ASSERT_TRUE(d) << d.error();
    const char* old = std::getenv("DISPLAY");
    // Copied into a string because the pointer from getenv may not survive a change of the
    // environment. The word "(unset)" stands for null, so unset before and unset after compare
    // equal.
    const std::string before = old != nullptr ? old : "(unset)";
    {
        // The inner block ends the guard's life before DISPLAY is read again below.
        auto guard = d->use_in_process();
        ASSERT_NE(std::getenv("DISPLAY"), nullptr);
        EXPECT_EQ(std::string(std::getenv("DISPLAY")), d->name());
    }
    const char* now = std::getenv("DISPLAY");
    EXPECT_EQ(now != nullptr ? std::string(now) : std::string("(unset)"), before);
}

}  // namespace
}  // namespace kzo::testing
