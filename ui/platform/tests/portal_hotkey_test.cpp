// The show/hide shortcut through the desktop portal's GlobalShortcuts, against our stand-in portal on a
// private session bus: the bind and its presses, bad and flooding signals, and
// under Xvfb every way the portal can fail falling back to the X grab.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include <sdbus-c++/sdbus-c++.h>

#include "platform/desktop/session_bus.hpp"
#include "testing/installed.hpp"
#include "testing/session_bus.hpp"
#include "testing/shortcuts_portal.hpp"
#include "testing/xvfb_display.hpp"
#include "ui/platform/x11_hotkey.hpp"

namespace kzo::ui::x11 {
namespace {

using namespace std::chrono_literals;
using Portal = testing::ShortcutsPortal::Mode;
using FakeShortcutsPortal = testing::ShortcutsPortal;
using VariantMap = testing::ShortcutsPortal::VariantMap;
using Shortcuts = testing::ShortcutsPortal::Shortcuts;
// The forged signal below uses this same path and interface, so that only its sender sets it apart
// from the portal's.
constexpr const char* kPath = testing::ShortcutsPortal::kPath;
constexpr const char* kInterface = testing::ShortcutsPortal::kInterface;

// Polls every 10 ms until done() holds or the limit has passed. The last call after the loop
// counts a condition that came true during the final sleep. The limit is checked only between
// calls, so a done() that blocks can overrun it.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        if (done()) return true;
        std::this_thread::sleep_for(10ms);
    }
    return done();
}

// True once the running hotkey has reached one of its three outcomes: grabbed from the X server,
// refused, or bound by the portal. While nothing is running, running() is null and the answer is
// false.
bool settled(const HotkeyState& state) {
    const GlobalHotkey* h = state.running();
    return h && (h->grabbed() || h->refused() || h->bound_by_portal());
}

// ASSERT_TRUE can't be used in a function that returns a value, so a failed start is recorded here
// and null returned. Callers must assert on the result before they use the bus.
std::unique_ptr<testing::SessionBus> private_bus() {
    auto bus = testing::SessionBus::start();
    EXPECT_TRUE(bus) << bus.error();
    return bus ? std::move(*bus) : nullptr;
}

TEST(PortalHotkey, TriggersNameTheKeysAsThePortalDoes) {
    struct Case {
        const char* shortcut;
        const char* trigger;
    } cases[] = {
        {"Ctrl+Alt+K", "CTRL+ALT+k"},          {"Shift+Cmd+F12", "SHIFT+LOGO+F12"},
        {"Ctrl+PageUp", "CTRL+Prior"},         {"Alt+\\", "ALT+backslash"},
        {"Ctrl+Shift+7", "CTRL+SHIFT+7"},      {"Ctrl+Space", "CTRL+space"},
        {"Ctrl+Alt+Enter", "CTRL+ALT+Return"},
    };
    // The whole trigger string is compared, modifiers included: "Shift+Cmd+F12" must give
    // "SHIFT+LOGO+F12", with Cmd turned into LOGO, and the K of "Ctrl+Alt+K" must come out in
    // lower case.
    for (const auto& c : cases) {
        const auto parsed = parse_hotkey(c.shortcut);
        ASSERT_TRUE(parsed) << c.shortcut;
        EXPECT_EQ(portal_trigger(*parsed), c.trigger) << c.shortcut;
    }
}

TEST(PortalHotkey, BoundByThePortalItsActivationsPressAndNothingElseDoes) {
    if (auto missing = testing::SessionBus::missing_program()) KZO_SKIP_MISSING() << *missing;
    auto bus = private_bus();
    ASSERT_TRUE(bus);
    FakeShortcutsPortal portal(bus->address(), Portal::Grants);
    // Declared before the HotkeyState, whose callback holds a reference to it: locals are
    // destroyed in reverse order, so the counter outlives the callback.
    std::atomic<int> frames{0};
    // No X server behind this name: a fallback to the grab could not take the key.
    HotkeyState state(
        ":kzo-none", [&] { ++frames; }, bus->address());
    state.apply("ctrl+alt+k");
    ASSERT_TRUE(eventually([&] { return settled(state); }, 10s));
    ASSERT_TRUE(state.running()->bound_by_portal());
    EXPECT_FALSE(state.running()->grabbed());
    EXPECT_FALSE(state.refused());
    const Shortcuts asked = portal.asked();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(std::get<0>(asked[0]), "show-hide");
    EXPECT_EQ(std::get<1>(asked[0]).at("preferred_trigger").get<std::string>(), "CTRL+ALT+k");
    EXPECT_FALSE(std::get<1>(asked[0]).at("description").get<std::string>().empty());

    // The session's path is read only after the bind has settled. The signals below need it to
    // pass for activations of this session.
    const sdbus::ObjectPath session(portal.session());
    portal.activated(session, std::string("show-hide"), std::uint64_t{1}, VariantMap{});
    EXPECT_TRUE(eventually([&] { return state.take_press(); }, 3s));
    EXPECT_FALSE(state.take_press()) << "one activation, taken once";

    // Other sessions, other shortcuts, other signatures, and a forged signal from another client: no press.
    portal.activated(sdbus::ObjectPath("/org/freedesktop/portal/desktop/session/x/other"),
                     std::string("show-hide"), std::uint64_t{2}, VariantMap{});
    portal.activated(session, std::string("quit"), std::uint64_t{3}, VariantMap{});
    portal.activated(std::string("show-hide"), std::string("show-hide"));
    portal.activated(std::uint32_t{7});
    portal.activated();
    {
        // A second connection to the same bus has a unique name of its own. Path, interface,
        // member, session and shortcut id all match a true activation, so only a check of the
        // sender can turn this one down.
        auto rogue_bus = platform::open_session_bus(bus->address());
        auto rogue = sdbus::createObject(*rogue_bus, kPath);
        auto forged = rogue->createSignal(kInterface, "Activated");
        forged << session << std::string("show-hide") << std::uint64_t{4} << VariantMap{};
        rogue->emitSignal(forged);
    }
    // That no press comes can't be polled for, so the test waits a fixed time in which a wrongly
    // accepted signal would show up.
    std::this_thread::sleep_for(500ms);
    EXPECT_FALSE(state.take_press());

    // A flood: each activation is a press, taken once a frame; the thread still stops at once.
    for (int i = 0; i < 5000; ++i)
        portal.activated(session, std::string("show-hide"), std::uint64_t(i), VariantMap{});
    // Waits until the frame callback has run more than 100 times, so the flood is really being
    // handled when the hotkey is stopped below.
    EXPECT_TRUE(eventually([&] { return frames.load() > 100; }, 10s));
    EXPECT_TRUE(state.take_press());
    const auto before = std::chrono::steady_clock::now();
    // An empty shortcut stops the running hotkey. The time measured around the call shows that it
    // does not first work through a long backlog of activations.
    state.apply("");
    EXPECT_LT(std::chrono::steady_clock::now() - before, 3s);
    EXPECT_TRUE(eventually([&] { return portal.closed() == 1; }, 3s)) << "the portal's session is closed";
}

TEST(PortalHotkey, WithoutTheBindItFallsBackToTheGrab) {
    if (auto missing = testing::SessionBus::missing_program()) KZO_SKIP_MISSING() << *missing;
    KZO_SKIP_WITHOUT_XVFB(false);
    auto display = testing::XvfbDisplay::start({.window_manager = false});
    ASSERT_TRUE(display) << display.error();
    const struct {
        const char* label;
        Portal mode;
    } cases[] = {
        {"the bind refused", Portal::RefusesBind},
        {"another shortcut bound", Portal::BindsOthers},
        {"no session", Portal::RefusesSession},
        {"a portal without GlobalShortcuts", Portal::WithoutShortcuts},
        {"no portal", Portal::Absent},
    };
    // Each case gets its own bus, portal and HotkeyState, but the X display is shared. The state
    // must be gone at the end of its turn, or its grab would keep the same keys from the next
    // case.
    for (const auto& c : cases) {
        auto bus = private_bus();
        ASSERT_TRUE(bus);
        FakeShortcutsPortal portal(bus->address(), c.mode);
        HotkeyState state(display->name(), {}, bus->address());
        state.apply("ctrl+alt+k");
        ASSERT_TRUE(eventually([&] { return settled(state); }, 10s)) << c.label;
        EXPECT_FALSE(state.running()->bound_by_portal()) << c.label;
        // An ASSERT, since without the grab the key sent next could not arrive and the press check
        // would only repeat the failure.
        ASSERT_TRUE(state.running()->grabbed()) << c.label;
        ASSERT_TRUE(display->run("xdotool", {"key", "ctrl+alt+k"})) << "xdotool";
        EXPECT_TRUE(eventually([&] { return state.take_press(); }, 3s)) << c.label;
    }

    // Bound by the portal, the keys stay free for the X server: another client grabs them.
    auto bus = private_bus();
    ASSERT_TRUE(bus);
    FakeShortcutsPortal portal(bus->address(), Portal::Grants);
    HotkeyState state(display->name(), {}, bus->address());
    state.apply("ctrl+alt+k");
    // The first state must settle before the second starts. Otherwise the second could take the
    // keys before the first had made its choice, and its grab would prove nothing.
    ASSERT_TRUE(eventually([&] { return settled(state); }, 10s));
    EXPECT_TRUE(state.running()->bound_by_portal());
    HotkeyState other(display->name());
    other.apply("ctrl+alt+k");
    ASSERT_TRUE(eventually([&] { return settled(other); }, 10s));
    // X lets only one client hold a grab on a given key combination, so this success shows that
    // the portal-bound state holds none.
    EXPECT_TRUE(other.running()->grabbed());
    EXPECT_FALSE(other.refused());
}

}  // namespace
}  // namespace kzo::ui::x11
