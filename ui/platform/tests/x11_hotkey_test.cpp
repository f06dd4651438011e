// The global shortcut: the text rules, and under Xvfb a press typed with xdotool (also with NumLock on), a
// held one that the server repeats acting once,
// a shortcut another client holds refused (also while another thread swaps Xlib's process-wide error handler,
// as the window's toolkit does around its own requests), and a changed setting that moves the grab.

#include "ui/platform/x11_hotkey.hpp"

#include <gtest/gtest.h>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <random>
#include <string>
#include <thread>

#include "testing/fuzz_input.hpp"
#include "testing/xvfb_display.hpp"

namespace kzo::ui::x11 {
namespace {

using namespace std::chrono_literals;
using testing::XvfbDisplay;

TEST(Hotkey, TextsParseToOneCanonicalForm) {
    struct Case {
        const char* text;
        const char* canonical;  // nullptr: refused
    } cases[] = {
        {"Ctrl+Alt+K", "Ctrl+Alt+K"},
        {" control + alt + k ", "Ctrl+Alt+K"},
        {"Shift+Super+F12", "Shift+Cmd+F12"},
        {"Alt+Ctrl+pageup", "Ctrl+Alt+PageUp"},
        {"Ctrl+\\", "Ctrl+\\"},
        {"Ctrl+Shift+9", "Ctrl+Shift+9"},
        {"K", nullptr},
        {"Ctrl+K+L", nullptr},
        {"Ctrl+Alt", nullptr},
        {"Ctrl+Hyper+K", nullptr},
        {"Ctrl++", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        const auto parsed = parse_hotkey(c.text);
        ASSERT_EQ(parsed.has_value(), c.canonical != nullptr) << c.text;
        if (parsed) {
            EXPECT_EQ(format_hotkey(*parsed), c.canonical) << c.text;
        }
    }
    for (int key = 0; key < 70; ++key) {
        const Hotkey h{true, false, false, false, key};
        EXPECT_EQ(parse_hotkey(format_hotkey(h)), h) << format_hotkey(h);
    }
}

// Stored texts come from a file anyone may edit: random and damaged ones are refused or read to a
// shortcut whose canonical text reads back to it.
TEST(Hotkey, RandomTextsAreRefusedOrReadBackWhole) {
    std::mt19937 random(105);
    const std::string good = "Ctrl+Alt+Shift+PageDown";
    for (int i = 0; i < 20000; ++i) {
        const std::string text =
            i % 2 == 0 ? kzo::testing::random_input(random, 40) : kzo::testing::damaged(random, good);
        const auto parsed = parse_hotkey(text);
        if (!parsed) continue;
        const std::string canonical = format_hotkey(*parsed);
        ASSERT_EQ(parse_hotkey(canonical), parsed) << text;
    }
}

bool pressed_within(HotkeyState& state, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        if (state.take_press()) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

void wait_until_settled(const HotkeyState& state) {
    for (int i = 0; i < 300; ++i) {
        const GlobalHotkey* h = state.running();
        if (h && (h->grabbed() || h->refused())) return;
        std::this_thread::sleep_for(10ms);
    }
}

TEST(Hotkey, APressTogglesAndAHeldShortcutIsRefused) {
    KZO_SKIP_WITHOUT_XVFB(false);
    auto display = XvfbDisplay::start({.window_manager = false});
    ASSERT_TRUE(display) << display.error();
    HotkeyState state(display->name());
    state.apply("ctrl+alt+k");
    wait_until_settled(state);
    ASSERT_TRUE(state.running() && state.running()->grabbed());
    EXPECT_FALSE(state.refused());

    ASSERT_TRUE(display->run("xdotool", {"key", "ctrl+alt+k"})) << "xdotool";
    EXPECT_TRUE(pressed_within(state, 3s));
    EXPECT_FALSE(state.take_press()) << "one press, taken once";
    ASSERT_TRUE(display->run("xdotool", {"key", "ctrl+alt+j"}));
    EXPECT_FALSE(pressed_within(state, 300ms)) << "another key";
    ASSERT_TRUE(display->run("xdotool", {"key", "Num_Lock", "ctrl+alt+k", "Num_Lock"}));
    EXPECT_TRUE(pressed_within(state, 3s)) << "NumLock on";

    // The same shortcut written otherwise keeps the thread; a second holder is refused.
    const GlobalHotkey* first = state.running();
    state.apply("Control + Alt + K");
    EXPECT_EQ(state.running(), first);
    HotkeyState other(display->name());
    other.apply("Ctrl+Alt+K");
    wait_until_settled(other);
    EXPECT_TRUE(other.refused());
    EXPECT_FALSE(other.take_press());

    // A new setting moves the grab: the old keys are free again, the new ones answer.
    state.apply("Ctrl+Shift+F5");
    wait_until_settled(state);
    ASSERT_TRUE(state.running() && state.running()->grabbed());
    ASSERT_TRUE(display->run("xdotool", {"key", "ctrl+shift+F5"}));
    EXPECT_TRUE(pressed_within(state, 3s));
    HotkeyState again(display->name());
    again.apply("Ctrl+Alt+K");
    wait_until_settled(again);
    EXPECT_FALSE(again.refused()) << "the old grab was given back";
    state.apply("");
    EXPECT_EQ(state.running(), nullptr);
    EXPECT_EQ(state.shortcut(), "");
}

bool counted_within(const std::atomic<int>& count, int wanted, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (count.load() < wanted && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(10ms);
    return count.load() >= wanted;
}

// Holding the keys shows or hides the window once, however often the server repeats them; pressing them
// again acts again.
TEST(Hotkey, AHeldShortcutActsOnceUntilItIsReleased) {
    KZO_SKIP_WITHOUT_XVFB(false);
    auto display = XvfbDisplay::start({.window_manager = false});
    ASSERT_TRUE(display) << display.error();
    {
        // A quick repeat (after 20 ms, every 10 ms), so the hold below repeats the key dozens of times.
        Display* x = XOpenDisplay(display->name().c_str());
        ASSERT_NE(x, nullptr);
        ASSERT_TRUE(XkbSetAutoRepeatRate(x, XkbUseCoreKbd, 20, 10));
        XSync(x, False);
        XCloseDisplay(x);
    }
    std::atomic<int> presses{0};
    HotkeyState state(display->name(), [&presses] { ++presses; });
    state.apply("ctrl+alt+k");
    wait_until_settled(state);
    ASSERT_TRUE(state.running() && state.running()->grabbed());

    ASSERT_TRUE(display->run("xdotool", {"keydown", "ctrl+alt+k"}));
    ASSERT_TRUE(counted_within(presses, 1, 3s));
    std::this_thread::sleep_for(500ms);  // the keys stay down
    ASSERT_TRUE(display->run("xdotool", {"keyup", "ctrl+alt+k"}));
    ASSERT_TRUE(display->run("xdotool", {"key", "ctrl+alt+k"}));
    EXPECT_TRUE(counted_within(presses, 2, 3s)) << "a new press after the release";
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(presses.load(), 2) << "one action for the held keys and one for the new press";
}

int swallow_errors(Display*, XErrorEvent*) {
    return 0;
}

// The window thread's toolkit sets and resets Xlib's one error handler around its own requests at any time;
// a grab another client holds is refused all the same, never taken for one that holds.
TEST(Hotkey, AHeldShortcutIsRefusedWhileAnotherThreadSwapsTheErrorHandler) {
    KZO_SKIP_WITHOUT_XVFB(false);
    auto display = XvfbDisplay::start({.window_manager = false});
    ASSERT_TRUE(display) << display.error();
    HotkeyState holder(display->name());
    holder.apply("Ctrl+Alt+K");
    wait_until_settled(holder);
    ASSERT_TRUE(holder.running() && holder.running()->grabbed());

    // The program's own handler goes on after errors, as the swapped one does.
    auto* before = XSetErrorHandler(swallow_errors);
    std::atomic<bool> done{false};
    std::thread swapper([&done] {
        while (!done.load()) {
            auto* previous = XSetErrorHandler(swallow_errors);
            XSetErrorHandler(previous);
        }
    });
    int taken = 0;
    for (int i = 0; i < 30; ++i) {
        HotkeyState other(display->name());
        other.apply("Ctrl+Alt+K");
        wait_until_settled(other);
        if (!other.refused()) ++taken;
    }
    done.store(true);
    swapper.join();
    XSetErrorHandler(before);
    EXPECT_EQ(taken, 0) << "grabs taken for held ones out of 30";
}

}  // namespace
}  // namespace kzo::ui::x11
