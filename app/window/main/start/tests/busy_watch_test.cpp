// The busy state as the window loop and the crash monitor read it, under Xvfb and openbox: another program's
// window put into full screen by wmctrl keeps the user busy, and stops once it leaves full screen; the same
// window of our own process, the desktop and a framed window do not; the lock wins over everything; no
// display leaves only the lock.

#include "app/window/main/start/busy_watch.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "app/window/base/window_namespace.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "testing/eventually.hpp"
#include "testing/installed.hpp"
#include "testing/xvfb_display.hpp"
#include "ui/platform/tests/x_client.hpp"

namespace kzo::window {
namespace {

using namespace std::chrono_literals;
using app::BusyState;

TEST(BusyWatch, AFullScreenWindowInFrontKeepsTheUserBusyUnlessItIsOurs) {
    KZO_SKIP_WITHOUT_XVFB(true);
    KZO_SKIP_IF_MISSING("/usr/bin/wmctrl", "wmctrl");
    auto display = kzo::testing::XvfbDisplay::start();
    ASSERT_TRUE(display) << display.error();
    BusyWatch watch = BusyWatch::open(display->name());
    const unsigned long ours = static_cast<unsigned long>(::getpid());
    struct Case {
        const char* name;
        test_x::WindowTraits traits;
        bool full_screen;
        BusyState busy;
    } cases[] = {
        {"another program's framed window",
         {.owner = 0, .pid = 4242u, .type = std::nullopt},
         false,
         BusyState::Free},
        {"another program in full screen",
         {.owner = 0, .pid = 4242u, .type = std::nullopt},
         true,
         BusyState::FullScreenApp},
        {"a window giving no process in full screen",
         {.owner = 0, .pid = std::nullopt, .type = std::nullopt},
         true,
         BusyState::FullScreenApp},
        {"our own window in full screen",
         {.owner = 0, .pid = ours, .type = std::nullopt},
         true,
         BusyState::Free},
        {"the desktop",
         {.owner = 0, .pid = 4242u, .type = "_NET_WM_WINDOW_TYPE_DESKTOP"},
         false,
         BusyState::Free},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test_x::TestWindow window(display->name(), c.name, c.traits);
        const std::string id = std::to_string(window.id());
        // Asked again until the window manager has taken the new window in.
        EXPECT_TRUE(kzo::testing::eventually(
            [&] {
                (void)display->run("wmctrl", {"-i", "-a", id});
                if (c.full_screen) (void)display->run("wmctrl", {"-i", "-r", id, "-b", "add,fullscreen"});
                const auto state = display->run("xprop", {"-id", id, "_NET_WM_STATE"});
                const bool full = state && state->find("_NET_WM_STATE_FULLSCREEN") != std::string::npos;
                return test_x::active_window(display->name()) == window.id() && full == c.full_screen &&
                       watch.state(false) == c.busy;
            },
            10s, 100ms));
        EXPECT_EQ(watch.state(true), BusyState::LockedScreen);
        if (!c.full_screen) continue;
        ASSERT_TRUE(display->run("wmctrl", {"-i", "-r", id, "-b", "remove,fullscreen"}));
        EXPECT_TRUE(
            kzo::testing::eventually([&] { return watch.state(false) == BusyState::Free; }, 10s, 20ms))
            << "still busy after the window left full screen";
    }
}

TEST(BusyWatch, WithoutADisplayOnlyTheLockCounts) {
    BusyWatch watch = BusyWatch::open(":4998");
    EXPECT_EQ(watch.state(false), BusyState::Free);
    EXPECT_EQ(watch.state(true), BusyState::LockedScreen);
}

}  // namespace
}  // namespace kzo::window
