// The dialog windows' requests to the window manager under Xvfb with openbox, read back with xprop and the
// window manager's own lists: attention set and cleared, the title bar's variant written once per change,
// the owner chain, lifting without the focus, and who may be brought forward.

#include "ui/platform/x11_dialog_ops.hpp"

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

// The window manager acts on requests in its own time, so results are polled: 150 tries with 20 ms
// between them, about 3 s plus what the test itself takes. It returns at the first success.
bool soon(const std::function<bool()>& test) {
    for (int i = 0; i < 150; ++i) {
        if (test()) return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

// When xprop cannot run, its error text is returned in place of the property, so a failed
// expectation that prints this shows the reason.
std::string xprop(const XvfbDisplay& display, unsigned long window, const std::string& property) {
    const auto out = display.run("xprop", {"-id", std::to_string(window), property});
    return out ? *out : out.error();
}

test_x::WindowTraits owned_by(unsigned long owner) {
    test_x::WindowTraits t;
    t.owner = owner;
    return t;
}

// The pid is what marks a window as this process's or another program's; the type is set only for
// the desktop and panel cases.
test_x::WindowTraits traits(unsigned long pid, std::optional<std::string> type = std::nullopt) {
    test_x::WindowTraits t;
    t.pid = pid;
    t.type = std::move(type);
    return t;
}

// The stacking list runs from bottom to top, so the last entry is the window in front. An empty
// list answers false before back() is reached, which would be undefined on it.
bool on_top(const XvfbDisplay& display, unsigned long window) {
    const auto order = test_x::stacking_order(display.name());
    return !order.empty() && order.back() == window;
}

// Gives each test its own server with a window manager and one connection for the functions under
// test. The connection is declared after the display, so it closes before the server ends.
class DialogOps : public ::testing::Test {
  protected:
    void SetUp() override {
        KZO_SKIP_WITHOUT_XVFB(true);
        auto started = XvfbDisplay::start();
        ASSERT_TRUE(started) << started.error();
        display.emplace(std::move(*started));
        connection = std::make_unique<test_x::Connection>(display->name());
        ASSERT_NE(connection->display(), nullptr);
    }
    void* d() const { return connection->display(); }
    // Tests wait for this after opening a window and before the next step; otherwise two new
    // windows could take the focus in either order.
    bool becomes_active(unsigned long id) {
        return soon([&] { return test_x::active_window(display->name()) == id; });
    }
    std::optional<XvfbDisplay> display;
    std::unique_ptr<test_x::Connection> connection;
};

TEST_F(DialogOps, AttentionIsAskedOfTheWindowManagerAndClearedAgain) {
    test_x::TestWindow main(display->name(), "main");
    ASSERT_TRUE(becomes_active(main.id()));
    test_x::TestWindow other(display->name(), "other");
    ASSERT_TRUE(becomes_active(other.id()));

    // main lost the focus to other just above, which is the state in which flashing has something
    // to do.
    EXPECT_EQ(flash_window(d(), main.id()), Flash::Flashed);
    EXPECT_TRUE(soon([&] {
        return xprop(*display, main.id(), "_NET_WM_STATE").find("_NET_WM_STATE_DEMANDS_ATTENTION") !=
               std::string::npos;
    })) << xprop(*display, main.id(), "_NET_WM_STATE");
    // Searching for "rgency" finds the word whether xprop writes it with a capital or not.
    EXPECT_NE(xprop(*display, main.id(), "WM_HINTS").find("rgency"), std::string::npos)
        << xprop(*display, main.id(), "WM_HINTS");
    EXPECT_EQ(test_x::active_window(display->name()), other.id()) << "flashing takes no focus";

    EXPECT_TRUE(set_attention(d(), main.id(), false));
    EXPECT_TRUE(soon([&] {
        return xprop(*display, main.id(), "_NET_WM_STATE").find("DEMANDS_ATTENTION") == std::string::npos;
    }));
    // The hint is read once, after the wait above: the state is what the window manager changes in
    // its own time.
    EXPECT_EQ(xprop(*display, main.id(), "WM_HINTS").find("rgency"), std::string::npos);

    EXPECT_EQ(flash_window(d(), other.id()), Flash::InFront) << "the active window needs no flashing";
    // No window has this id. Xlib's default error handler ends the process on a bad window, so an
    // ordinary return shows that the error was caught.
    EXPECT_EQ(flash_window(d(), 0x7ffffff0ul), Flash::Absent);
    EXPECT_FALSE(set_attention(d(), 0x7ffffff0ul, true));
}

TEST_F(DialogOps, TheThemeVariantIsWrittenOncePerChange) {
    test_x::TestWindow window(display->name(), "dialog");
    ASSERT_TRUE(set_theme_variant(d(), window.id(), true));
    EXPECT_NE(xprop(*display, window.id(), "_GTK_THEME_VARIANT").find("\"dark\""), std::string::npos);
    // Someone else's value stays while ours did not change: the same variant is not written again.
    ASSERT_TRUE(display->run("xprop", {"-id", std::to_string(window.id()), "-f", "_GTK_THEME_VARIANT", "8u",
                                       "-set", "_GTK_THEME_VARIANT", "other"}));
    // Xlib numbers the requests of a connection. An unchanged next number means that the call sent
    // nothing at all, not even a read of the property; xprop has a connection of its own and does
    // not disturb the count.
    const unsigned long before = test_x::next_request(d());
    EXPECT_TRUE(set_theme_variant(d(), window.id(), true));
    EXPECT_EQ(test_x::next_request(d()), before) << "asked every frame: nothing is sent";
    EXPECT_NE(xprop(*display, window.id(), "_GTK_THEME_VARIANT").find("\"other\""), std::string::npos);
    // The property holds "other" at this point. A change of variant overwrites it, so what decides
    // is the variant last set here and not the value on the window.
    EXPECT_TRUE(set_theme_variant(d(), window.id(), false));
    EXPECT_NE(xprop(*display, window.id(), "_GTK_THEME_VARIANT").find("\"light\""), std::string::npos);
    EXPECT_FALSE(set_theme_variant(d(), 0x7ffffff0ul, true)) << "a window that is gone";
}

TEST_F(DialogOps, TheMainWindowIsInFrontThroughUpToThreeOwnerSteps) {
    test_x::TestWindow main(display->name(), "main");
    ASSERT_TRUE(becomes_active(main.id()));
    EXPECT_TRUE(main_in_front(d(), main.id()));
    // A chain main <- a <- b <- c <- e: the active window's owners are looked at three steps up.
    test_x::TestWindow a(display->name(), "a", owned_by(main.id()));
    // Each window names the one before it as owner, so they must be created in this order. From c
    // the way is b, a, main, which is three steps and still counts; from e it is four, so main is
    // not found.
    test_x::TestWindow b(display->name(), "b", owned_by(a.id()));
    test_x::TestWindow c(display->name(), "c", owned_by(b.id()));
    test_x::TestWindow e(display->name(), "e", owned_by(c.id()));
    const struct {
        const test_x::TestWindow* front;
        bool in_front;
    } cases[] = {{&a, true}, {&b, true}, {&c, true}, {&e, false}};
    for (const auto& t : cases) {
        SCOPED_TRACE(t.front->id());
        ASSERT_TRUE(display->run("xdotool", {"windowactivate", "--sync", std::to_string(t.front->id())}));
        ASSERT_TRUE(becomes_active(t.front->id()));
        EXPECT_EQ(main_in_front(d(), main.id()), t.in_front);
    }
    // Active but without an owner, so there is no chain that leads to main.
    test_x::TestWindow stranger(display->name(), "stranger");
    ASSERT_TRUE(becomes_active(stranger.id()));
    EXPECT_FALSE(main_in_front(d(), main.id()));
}

TEST_F(DialogOps, AWindowBehindIsLiftedWithoutTheFocusOnce) {
    test_x::TestWindow dialog(display->name(), "dialog");
    ASSERT_TRUE(becomes_active(dialog.id()));
    EXPECT_EQ(lift_if_behind(d(), dialog.id()), Lift::NothingToDo) << "the active window";
    test_x::TestWindow other(display->name(), "other program");
    ASSERT_TRUE(becomes_active(other.id()));
    // The active window and the stacking order are separate properties, so one may change before
    // the other; both must have settled before the lift is tried.
    ASSERT_TRUE(soon([&] { return on_top(*display, other.id()); }));

    EXPECT_EQ(lift_if_behind(d(), dialog.id()), Lift::Lifted);
    EXPECT_TRUE(soon([&] { return on_top(*display, dialog.id()); }));
    EXPECT_EQ(test_x::active_window(display->name()), other.id()) << "lifted, not focused";
    // The dialog is still not the active window here. Being on top is enough to leave it alone, so
    // repeated calls do not restack it.
    EXPECT_EQ(lift_if_behind(d(), dialog.id()), Lift::NothingToDo) << "on top already";

    // An unmapped window still exists on the server but counts as absent, just like an id without
    // a window.
    ASSERT_TRUE(display->run("xdotool", {"windowunmap", "--sync", std::to_string(dialog.id())}));
    EXPECT_EQ(lift_if_behind(d(), dialog.id()), Lift::Absent);
    EXPECT_EQ(lift_if_behind(d(), 0x7ffffff0ul), Lift::Absent);
}

// A completion window shown in the frame in which our shutdown countdown took the front stays under it; a
// window of another program over it still has it lifted.
TEST_F(DialogOps, AWindowUnderOurOwnWindowsOnlyIsNotLiftedOverThem) {
    test_x::TestWindow dialog(display->name(), "dialog", traits(static_cast<unsigned long>(::getpid())));
    test_x::TestWindow countdown(display->name(), "countdown",
                                 traits(static_cast<unsigned long>(::getpid())));
    ASSERT_TRUE(becomes_active(countdown.id()));
    ASSERT_TRUE(soon([&] { return on_top(*display, countdown.id()); }));

    EXPECT_EQ(lift_if_behind(d(), dialog.id()), Lift::NothingToDo);
    // Nothing is expected to happen, so there is nothing to poll for. The pause gives a wrongly
    // sent restack the time to show.
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(on_top(*display, countdown.id())) << "our own front window stays in front";

    test_x::TestWindow other(display->name(), "other program", traits(1));
    ASSERT_TRUE(becomes_active(other.id()));
    ASSERT_TRUE(soon([&] { return on_top(*display, other.id()); }));
    // Both countdown and other now lie above the dialog. One window of another program is enough
    // for the lift, which takes the dialog above our own countdown too.
    EXPECT_EQ(lift_if_behind(d(), dialog.id()), Lift::Lifted);
    EXPECT_TRUE(soon([&] { return on_top(*display, dialog.id()); }));
}

TEST_F(DialogOps, TheMainWindowMayComeForwardOverOurOwnWindowsTheDesktopOrAPanelOnly) {
    test_x::TestWindow main(display->name(), "main");
    ASSERT_TRUE(becomes_active(main.id()));
    EXPECT_FALSE(may_raise(d(), main.id())) << "it is in front already";
    // Desktop, panel and another program share the foreign pid 1, so for those three the window
    // type alone decides. A window without a pid is treated as another program's.
    const struct {
        const char* name;
        test_x::WindowTraits traits;
        bool may;
    } cases[] = {
        {"ours", traits(static_cast<unsigned long>(::getpid())), true},
        {"desktop", traits(1, "_NET_WM_WINDOW_TYPE_DESKTOP"), true},
        {"panel", traits(1, "_NET_WM_WINDOW_TYPE_DOCK"), true},
        {"another program", traits(1), false},
        {"no pid", {}, false},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        // Lives for one pass only, so each case begins without the previous front window.
        test_x::TestWindow front(display->name(), t.name, t.traits);
        ASSERT_TRUE(display->run("xdotool", {"windowactivate", "--sync", std::to_string(front.id())}));
        ASSERT_TRUE(becomes_active(front.id()));
        EXPECT_EQ(may_raise(d(), main.id()), t.may);
    }
    // With one of our own windows in front the first case above allowed raising, so the refusal
    // here comes from main being minimised.
    ASSERT_TRUE(display->run("xdotool", {"windowminimize", "--sync", std::to_string(main.id())}));
    test_x::TestWindow ours(display->name(), "ours", traits(static_cast<unsigned long>(::getpid())));
    ASSERT_TRUE(becomes_active(ours.id()));
    EXPECT_FALSE(may_raise(d(), main.id())) << "a minimised main window stays down";
}

}  // namespace
}  // namespace kzo::ui::x11
