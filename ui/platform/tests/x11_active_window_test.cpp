// The active window's facts under Xvfb and openbox: wmctrl puts a window into full screen and out again,
// and maximizes it; a DESKTOP-type window and a window of our own process say so; nothing is read again while
// nothing changes; a new window under a gone one's id is followed.

#include "ui/platform/x11_active_window.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "testing/installed.hpp"
#include "testing/xvfb_display.hpp"
#include "ui/platform/tests/x_client.hpp"

namespace kzo::ui::x11 {
namespace {

using namespace std::chrono_literals;
using testing::XvfbDisplay;

// Asks until the facts of the active window `id` pass `check`.
bool facts_become(const XvfbDisplay& display, ActiveWindowReader& reader, unsigned long id,
                  const std::function<bool(const ActiveWindowFacts&)>& check) {
    for (int i = 0; i < 250; ++i) {
        const std::optional<ActiveWindowFacts> facts = reader.current();
        if (facts && test_x::active_window(display.name()) == id && check(*facts)) return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

class ActiveWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        KZO_SKIP_WITHOUT_XVFB(true);
        KZO_SKIP_IF_MISSING("/usr/bin/wmctrl", "wmctrl");
        auto d = XvfbDisplay::start();
        ASSERT_TRUE(d) << d.error();
        display.emplace(std::move(*d));
        reader = ActiveWindowReader::open(display->name());
        ASSERT_TRUE(reader);
    }
    void wmctrl(unsigned long id, const std::string& change) {
        auto done = display->run("wmctrl", {"-i", "-r", std::to_string(id), "-b", change});
        ASSERT_TRUE(done) << done.error();
    }
    void activate(unsigned long id) {
        auto done = display->run("wmctrl", {"-i", "-a", std::to_string(id)});
        ASSERT_TRUE(done) << done.error();
    }
    std::optional<XvfbDisplay> display;
    std::unique_ptr<ActiveWindowReader> reader;
};

TEST_F(ActiveWindow, FullScreenComesAndGoesAndMaximizedIsNoFullScreen) {
    test_x::TestWindow window(display->name(), "player", {.owner = 0, .pid = 4242u, .type = std::nullopt});
    ASSERT_TRUE(facts_become(*display, *reader, window.id(), [](const ActiveWindowFacts& f) {
        return !f.full_screen && f.framed && f.pid == 4242u && f.monitor;
    }));
    const ActiveWindowFacts plain = *reader->current();
    EXPECT_EQ(*plain.monitor, (ScreenRect{0, 0, 1280, 800}));
    EXPECT_FALSE(plain.desktop_or_dock || plain.maximized || plain.minimized);

    wmctrl(window.id(), "add,fullscreen");
    ASSERT_TRUE(facts_become(*display, *reader, window.id(), [](const ActiveWindowFacts& f) {
        return f.full_screen && f.window == ScreenRect{0, 0, 1280, 800};
    }));
    // The window manager's last words on the change come in, then nothing changes.
    std::this_thread::sleep_for(300ms);
    (void)reader->current();
    const std::uint64_t reads = reader->reads();
    for (int i = 0; i < 5; ++i) (void)reader->current();
    EXPECT_EQ(reader->reads(), reads) << "read again without a change";

    wmctrl(window.id(), "remove,fullscreen");
    EXPECT_TRUE(facts_become(*display, *reader, window.id(),
                             [](const ActiveWindowFacts& f) { return !f.full_screen; }));
    wmctrl(window.id(), "add,maximized_vert,maximized_horz");
    EXPECT_TRUE(facts_become(*display, *reader, window.id(),
                             [](const ActiveWindowFacts& f) { return f.maximized && !f.full_screen; }));
}

// A window that goes and a new one the server gives the same id (a new client takes the old one's id
// range): the new one's state changes are followed too.
TEST_F(ActiveWindow, ANewWindowUnderAGoneWindowsIdIsFollowed) {
    unsigned long gone = 0;
    {
        test_x::TestWindow first(display->name(), "first", {.owner = 0, .pid = 4242u, .type = std::nullopt});
        gone = first.id();
        ASSERT_TRUE(facts_become(*display, *reader, first.id(),
                                 [](const ActiveWindowFacts& f) { return f.framed && !f.full_screen; }));
    }
    test_x::TestWindow second(display->name(), "second", {.owner = 0, .pid = 4243u, .type = std::nullopt});
    EXPECT_EQ(second.id(), gone) << "the case this test is about: the id comes again";
    activate(second.id());
    ASSERT_TRUE(facts_become(*display, *reader, second.id(),
                             [](const ActiveWindowFacts& f) { return f.pid == 4243u && !f.full_screen; }));
    wmctrl(second.id(), "add,fullscreen");
    ASSERT_TRUE(facts_become(*display, *reader, second.id(),
                             [](const ActiveWindowFacts& f) { return f.full_screen; }));
    wmctrl(second.id(), "remove,fullscreen");
    EXPECT_TRUE(facts_become(*display, *reader, second.id(),
                             [](const ActiveWindowFacts& f) { return !f.full_screen && f.framed; }));
}

TEST_F(ActiveWindow, TheDesktopAndOurOwnWindowSaySo) {
    test_x::TestWindow desktop(display->name(), "desktop",
                               {.owner = 0, .pid = std::nullopt, .type = "_NET_WM_WINDOW_TYPE_DESKTOP"});
    test_x::TestWindow ours(
        display->name(), "ours",
        {.owner = 0, .pid = static_cast<unsigned long>(::getpid()), .type = std::nullopt});
    activate(desktop.id());
    EXPECT_TRUE(facts_become(*display, *reader, desktop.id(),
                             [](const ActiveWindowFacts& f) { return f.desktop_or_dock; }));
    activate(ours.id());
    EXPECT_TRUE(facts_become(*display, *reader, ours.id(), [](const ActiveWindowFacts& f) {
        return f.pid == static_cast<std::uint32_t>(::getpid()) && !f.desktop_or_dock;
    }));
}

TEST(ActiveWindowReader, NoDisplayGivesNoReader) {
    EXPECT_FALSE(ActiveWindowReader::open(":4999"));
}

}  // namespace
}  // namespace kzo::ui::x11
