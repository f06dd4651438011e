// The tray on the window thread against a real StatusNotifierWatcher (ayatana-indicator-application's
// service) on a private session bus, gdbus standing in for the tray host; and the tray frame's rules for a
// close request, a click on the icon and the hotkey.

#include "app/window/main/tray/tray_host.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "app/core/view/list/speed_text.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/main/main_window.hpp"
#include "app/window/main/tray/main_tray.hpp"
#include "app/window/tests/fake_window_model.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "platform/diagnostics/freeze_watch.hpp"
#include "platform/runtime/runtime.hpp"
#include "testing/eventually.hpp"
#include "testing/installed.hpp"
#include "testing/session_bus.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::window {
namespace {

using platform::TrayPresence;
using namespace std::chrono_literals;
// The shared test support; the fake door is ui::testing's.
namespace testing = kzo::testing;
using FakeDoor = window::testing::FakeWindowModel;

// Drives a live TrayHost from the outside and checks the pure rules that decide what the window
// does. TrayHostBus starts a private bus, then the watcher, then the host, and each bus test
// begins once the host reports its icon as There. Clicks and menu choices go in through gdbus and
// come out of take_commands() on the test's thread, while sync() and the tooltip go the other way
// and are read back over the bus. What crosses the bus arrives later, so those checks poll. The
// TrayHostRules tests need no bus: they call the decision functions with tables of facts.
constexpr const char* kWatcher =
    "/usr/libexec/ayatana-indicator-application/ayatana-indicator-application-service";

// Owns one bus, one watcher and one host per test. A test may stop the watcher or move the host
// away without touching the next test, because gtest builds a new fixture for each.
class TrayHostBus : public ::testing::Test {
  protected:
    void SetUp() override {
        KZO_SKIP_IF_MISSING(kWatcher, "ayatana-indicator-application");
        if (auto missing = kzo::testing::SessionBus::missing_program()) KZO_SKIP_MISSING() << *missing;
        auto bus = kzo::testing::SessionBus::start();
        ASSERT_TRUE(bus.has_value()) << bus.error();
        bus_ = std::move(*bus);
        ::setenv("KZO_TEST_TRAY", "1", 1);
        ::unsetenv("KZO_TEST_TRAY_VISIBLE");
        // The watcher has to be on the private bus for the host's icon to be accepted, and env()
        // is what points it there. Its output goes to a log in the bus's folder.
        ASSERT_TRUE(watcher_.start({kWatcher}, env(), bus_->folder() / "watcher.log", std::nullopt, false));
        TrayHostOptions options;
        options.bus_address = bus_->address();
        // The callback just bumps an atomic counter, so it may run on another thread than the
        // test's.
        options.wake = [this] { wakes_.fetch_add(1); };
        std::string error;
        host_ = TrayHost::start(options, &error);
        ASSERT_NE(host_, nullptr) << error;
        // Copied because call() needs the name even after a test has moved host_ into a window.
        service_ = host_->service_name();
        // Registration with the watcher finishes some time after start() returns. Without this
        // wait a test could call an item the watcher has not taken yet, and the test that stops
        // the watcher would not start from There.
        ASSERT_TRUE(kzo::testing::eventually([&] { return host_->presence() == TrayPresence::There; }));
    }
    // Children get the private bus address and a HOME inside the bus's folder, so neither the
    // watcher nor gdbus reaches the session or the settings of whoever runs the tests.
    std::vector<std::string> env() const {
        return kzo::testing::desktop_free_environment(
            {"DBUS_SESSION_BUS_ADDRESS=" + bus_->address(), "HOME=" + bus_->folder().string()});
    }
    // The host's call: gdbus's one-line answer, or "error: " and its complaint.
    std::string call(const std::string& path, const std::string& method, std::vector<std::string> args) {
        // The closing "--" ends gdbus's options. Without it the "-1" that layout() passes would be
        // read as an option instead of an argument.
        std::vector<std::string> argv = {"gdbus",  "call",          "--address", bus_->address(), "--dest",
                                         service_, "--object-path", path,        "--method",      method,
                                         "--"};
        argv.insert(argv.end(), args.begin(), args.end());
        kzo::testing::ChildProcess gdbus;
        // Counting the calls gives each its own log, so the text returned on failure belongs to
        // that call alone.
        const auto log = bus_->folder() / ("gdbus-" + std::to_string(++calls_) + ".log");
        if (!gdbus.start(argv, env(), log, std::nullopt, true)) return "not started";
        const auto line = gdbus.read_line(10000);
        // With no answer line the log's text is returned instead. It cannot equal "()", so a
        // failed call fails the expectation and shows its reason there.
        return line ? *line : "error: " + kzo::testing::read_text_file(log);
    }
    // Parent 0 is the menu's root, depth -1 takes in the submenus, and the empty list asks for
    // every property.
    std::string layout() { return call("/MenuBar", "com.canonical.dbusmenu.GetLayout", {"0", "-1", "[]"}); }
    // The id of the entry whose label is `label` in the layout gdbus printed.
    static std::optional<std::string> entry_id(const std::string& layout, const std::string& label) {
        // Looks for the label in the exact form gdbus prints, then walks back to the parenthesis
        // that opens the entry and reads up to the comma. From "(12, {'label': <'Exit'>" it
        // returns "12". The label must be given as the menu sends it, with underscores doubled,
        // and no property printed before it may contain a "(".
        const auto at = layout.find("'label': <'" + label + "'>");
        if (at == std::string::npos) return std::nullopt;
        const auto open = layout.rfind('(', at);
        const auto comma = layout.find(',', open);
        return layout.substr(open + 1, comma - open - 1);
    }
    // Gathers commands over several polls, since taking them empties the host's queue and two
    // clicks may arrive in different polls. On a timeout it returns what it has, so callers check
    // the size before indexing.
    std::vector<app::TrayCommand> commands_until(std::size_t n) {
        std::vector<app::TrayCommand> all;
        kzo::testing::eventually([&] {
            for (auto& c : host_->take_commands()) all.push_back(c);
            return all.size() >= n;
        });
        return all;
    }

    // Declared before the watcher and the host, so it is destroyed after them: both are clients of
    // this bus.
    std::unique_ptr<kzo::testing::SessionBus> bus_;
    kzo::testing::ChildProcess watcher_;
    std::unique_ptr<TrayHost> host_;
    std::string service_;  // the item's name on the bus
    std::atomic<int> wakes_{0};
    int calls_ = 0;
};

TEST_F(TrayHostBus, AClickReachesTheWindowThreadWithItsPosition) {
    EXPECT_EQ(call("/StatusNotifierItem", "org.kde.StatusNotifierItem.Activate", {"300", "2"}), "()");
    const auto commands = commands_until(1);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(app::tray_command_text(commands[0]), "Click(Some((300, 2)))");
    // Queuing the click is not enough: an idle window draws no frame, so the host must also wake
    // it.
    EXPECT_GT(wakes_.load(), 0);
    EXPECT_GT(platform::window_heartbeat().last_user_action.load(), 0u);
}

// A single underscore in a dbusmenu label marks the access key, so the name "a_b & c" has to
// travel as "a__b & c" to be shown as written. The ampersand has no such meaning and stays single.
TEST_F(TrayHostBus, ARunningDownloadNamedWithUnderscoreAndAmpersandIsChosenFromTheMenu) {
    host_->sync(false, false, {{41, "a_b & c"}});
    std::string shown;
    ASSERT_TRUE(kzo::testing::eventually([&] {
        shown = layout();
        return entry_id(shown, "a__b & c").has_value();
    })) << shown;
    const auto download = *entry_id(shown, "a__b & c");
    const auto exit = entry_id(shown, "Exit");
    ASSERT_TRUE(exit.has_value()) << shown;
    // The arguments are the entry's id, the event, a variant that carries nothing of use here, and
    // a timestamp. The "()" says that the call was answered; what was chosen is checked through
    // the queue below.
    EXPECT_EQ(call("/MenuBar", "com.canonical.dbusmenu.Event", {download, "clicked", "<0>", "0"}), "()");
    EXPECT_EQ(call("/MenuBar", "com.canonical.dbusmenu.Event", {*exit, "clicked", "<0>", "0"}), "()");
    const auto commands = commands_until(2);
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(app::tray_command_text(commands[0]), "ShowDownload(41)");
    EXPECT_EQ(app::tray_window_command(commands[1]), app::Command::plain(app::CommandKind::Exit));

    // The download ended: its entry is gone, and a host still showing the old menu chooses nothing.
    host_->sync(false, false, {});
    ASSERT_TRUE(kzo::testing::eventually([&] { return !entry_id(layout(), "a__b & c"); }));
    // Sends the id remembered from the earlier layout, as a host with an outdated menu would. The
    // call itself still succeeds.
    EXPECT_EQ(call("/MenuBar", "com.canonical.dbusmenu.Event", {download, "clicked", "<0>", "0"}), "()");
    // That nothing arrives cannot be polled for, so a stray command gets 100 ms to show up before
    // the queue is checked.
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(host_->take_commands().empty());
}

// The menu as the door reads the program: the downloads whose transfer runs, in list order (a run whose
// download has left the list shows none), the limiter's checks and the main queue's entries.
TEST_F(TrayHostBus, TheMenuFollowsWhatTheDoorReads) {
    FakeDoor door;
    door.add(7, model::DownloadStatus::Downloading, "b.iso");
    door.add(3, model::DownloadStatus::Downloading, "a.iso");
    door.add(5, model::DownloadStatus::Stopped, "c.iso");
    // Of these, 99 is in no list and so gets no entry, while download 5 is listed but has no
    // transfer. The order here is 3 before 7 and the list has 7 before 3, which lets the order
    // check below tell the two sources apart.
    door.transfers = {3, 7, 99};
    door.change_settings([](model::Settings& s) { s.speed_limit_on = true; });
    door.state.edit_queues([&](std::vector<model::Queue>& queues) { queues.emplace_back(); });
    door.state.queue_running = {true};
    host_->sync(door);
    std::string shown;
    ASSERT_TRUE(kzo::testing::eventually([&] {
        shown = layout();
        return entry_id(shown, "a.iso") && entry_id(shown, "b.iso");
    })) << shown;
    // Ids are compared as numbers, not as text, where "10" would sort before "9". The smaller id
    // stands for the higher place in the menu.
    EXPECT_LT(std::stoi(*entry_id(shown, "b.iso")), std::stoi(*entry_id(shown, "a.iso"))) << "in list order";
    EXPECT_FALSE(entry_id(shown, "c.iso")) << shown;
    // Searches the top entries and one level of children, and gives null for an unknown text. The
    // four texts used below are asserted to exist before their pointers are followed.
    const auto entry = [&](std::string_view text) -> const platform::TrayMenuEntry* {
        for (const auto& e : host_->menu().entries()) {
            if (e.text == text) return &e;
            for (const auto& c : e.children) {
                if (c.text == text) return &c;
            }
        }
        return nullptr;
    };
    ASSERT_TRUE(entry("Turn on") && entry("Turn off") && entry("Start main download queue") &&
                entry("Stop main download queue"));
    EXPECT_TRUE(entry("Turn on")->checked);
    EXPECT_FALSE(entry("Turn off")->checked);
    EXPECT_FALSE(entry("Start main download queue")->enabled);
    EXPECT_TRUE(entry("Stop main download queue")->enabled);
    // The transfers ended: their entries go.
    door.transfers.clear();
    host_->sync(door);
    // One sync() dropped both transfers, so once a.iso has left the layout, b.iso must be gone too
    // and needs no poll of its own.
    ASSERT_TRUE(kzo::testing::eventually([&] { return !entry_id(layout(), "a.iso"); }));
    EXPECT_FALSE(entry_id(layout(), "b.iso"));
}

TEST_F(TrayHostBus, TheWatcherStoppedLeavesNoWayToHideSoClosingMinimizes) {
    // With the icon There the same request hides the window, which shows that the later change to
    // Minimize comes from the watcher's end alone.
    EXPECT_EQ(close_request_action(false, true, true, host_->presence()).action, CloseAction::Hide);
    watcher_.stop();
    ASSERT_TRUE(kzo::testing::eventually([&] { return host_->presence() == TrayPresence::Gone; }));
    const auto close = close_request_action(false, true, true, host_->presence());
    EXPECT_EQ(close.action, CloseAction::Minimize);
    EXPECT_EQ(close.log_line, "close: no visible tray icon; minimizing to the taskbar");
}

// The main window's frames keep the tooltip in line with the program: the downloads that finished while
// notices are snoozed and the pop-ups held until the user is back get a line each while there are some,
// under what runs at its speed.
TEST_F(TrayHostBus, TheTooltipCountsTheSnoozedDownloadsAndTheHeldWindows) {
    const auto tip = [&] {
        // Reads the property as a tray would, by service name, so it keeps working after the host
        // has moved into the window.
        return call("/StatusNotifierItem", "org.freedesktop.DBus.Properties.Get",
                    {"org.kde.StatusNotifierItem", "ToolTip"});
    };
    FakeDoor door;
    door.add(1, model::DownloadStatus::Downloading, "a.iso");
    door.figures[1].live.speed = 2048;
    door.snoozed_finished = 3;
    MainWindow window;
    window.frame.tray.tried = true;
    // The window owns the host from here and host_ is null. The window is local to the test, so
    // the host is gone before the fixture stops the watcher and the bus.
    window.frame.tray.host = std::move(host_);
    window.frame.windows.hold.enabled = true;
    window.frame.windows.hold.held = {{3, 0}, {9, 5}};
    ui::testing::Harness h({.gpu = false});
    const auto frame = [&](Ui& root) { main_tray_frame(door, window, root); };
    h.run(frame);
    ASSERT_TRUE(kzo::testing::eventually([&] {
        return tip().find("3 downloads finished") != std::string::npos;
    })) << tip();
    EXPECT_NE(tip().find("2 windows wait until you're back"), std::string::npos) << tip();
    EXPECT_NE(tip().find(app::format_speed(2048)), std::string::npos) << "what runs, at its speed: " << tip();

    // The snooze ended and the pop-ups showed: both lines go (the tooltip changes once a second at most).
    door.snoozed_finished = 0;
    window.frame.windows.hold.held.clear();
    EXPECT_TRUE(kzo::testing::eventually(
        [&] {
            // Frames run inside the poll because a tooltip that changes within a second of the
            // last one is held back. A single frame could fall into that second and leave the old
            // text standing.
            h.run(frame);
            const std::string now = tip();
            // Requiring the title keeps a failed call from passing: an error text would also lack
            // "finished" and "back".
            return now.find("Kivo Download Manager") != std::string::npos &&
                   now.find("finished") == std::string::npos && now.find("back") == std::string::npos;
        },
        10s, 200ms))
        << tip();
}

TEST_F(TrayHostBus, AFloodOfClicksKeepsOnlyWhatAFrameCanTake) {
    // 70 must stay above kQueueLimit for the test to mean anything. Clicks past the limit are
    // dropped, so one take returns exactly the limit.
    for (int i = 0; i < 70; ++i)
        call("/StatusNotifierItem", "org.kde.StatusNotifierItem.Activate", {"1", "1"});
    EXPECT_EQ(host_->take_commands().size(), TrayHost::kQueueLimit);
    // Taking the commands made room again, so a later click is queued as usual.
    EXPECT_EQ(call("/StatusNotifierItem", "org.kde.StatusNotifierItem.Activate", {"5", "6"}), "()");
    EXPECT_EQ(commands_until(1).size(), 1u);
}

TEST_F(TrayHostBus, TheTooltipChangesAtMostOnceASecond) {
    const auto tip = [&] {
        return call("/StatusNotifierItem", "org.freedesktop.DBus.Properties.Get",
                    {"org.kde.StatusNotifierItem", "ToolTip"});
    };
    // The time is passed in, so the one-second rule is tested with made-up moments instead of real
    // waiting.
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(host_->update_tooltip("Kivo Download Manager 1.0.1\none", t0), std::nullopt);
    // The quotes are part of the search: the first line has to become the title and "one" a text
    // of its own.
    ASSERT_TRUE(kzo::testing::eventually([&] { return tip().find("'one'") != std::string::npos; })) << tip();
    // Held back, and how long: an idle window asks for the frame that hands it over.
    const auto wait = host_->update_tooltip("Kivo Download Manager 1.0.1\ntwo", t0 + 500ms);
    // Half of the second has passed, so 1 s - 500 ms = 500 ms remain.
    EXPECT_EQ(wait, std::optional<std::chrono::steady_clock::duration>(500ms));
    std::this_thread::sleep_for(100ms);
    EXPECT_NE(tip().find("'one'"), std::string::npos) << tip();
    // Exactly one second after the last change the text goes out. "two" was held back and is
    // simply replaced.
    EXPECT_EQ(host_->update_tooltip("Kivo Download Manager 1.0.1\nthree", t0 + 1s), std::nullopt);
    EXPECT_TRUE(kzo::testing::eventually([&] { return tip().find("'three'") != std::string::npos; }))
        << tip();
}

TEST(TrayHostRules, CloseRequests) {
    struct Case {
        bool quitting, has_tray, close_to_tray;
        TrayPresence presence;
        CloseAction action;
        std::string log;
    };
    // Quitting, having no tray, or having close-to-tray off each lead to Quit, whatever the icon's
    // state; the last row shows this for Unknown. After that the icon decides: There hides, and
    // the other two minimize.
    const std::vector<Case> cases = {
        {true, true, true, TrayPresence::There, CloseAction::Quit, "close: quitting"},
        {false, false, true, TrayPresence::There, CloseAction::Quit, "close: quitting"},
        {false, true, false, TrayPresence::There, CloseAction::Quit, "close: quitting"},
        {false, true, true, TrayPresence::Gone, CloseAction::Minimize,
         "close: no visible tray icon; minimizing to the taskbar"},
        {false, true, true, TrayPresence::There, CloseAction::Hide,
         "close: hidden to the notification area (tray icon: There)"},
        // No watcher has taken the icon yet (or the bus does not answer): nothing could bring it back.
        {false, true, true, TrayPresence::Unknown, CloseAction::Minimize,
         "close: no visible tray icon; minimizing to the taskbar"},
        {false, true, false, TrayPresence::Unknown, CloseAction::Quit, "close: quitting"},
    };
    for (const auto& c : cases) {
        const auto d = close_request_action(c.quitting, c.has_tray, c.close_to_tray, c.presence);
        EXPECT_EQ(d.action, c.action) << c.log;
        EXPECT_EQ(d.log_line, c.log);
    }
}

TEST(TrayHostRules, ClicksAndTheHotkey) {
    struct Case {
        MainWindowFacts window;
        // hotkey_gone is what the hotkey does when no icon could bring the window back, so
        // Minimize stands there wherever hotkey_with_tray says Hide.
        WindowAction click, hotkey_with_tray, hotkey_gone;
    };
    const auto facts = [](bool minimized, bool hidden, std::optional<bool> focused, bool covered,
                          std::optional<std::chrono::milliseconds> since) {
        MainWindowFacts f{minimized, hidden, focused, covered, std::nullopt};
        if (since) f.since_focused = *since;
        return f;
    };
    using W = WindowAction;
    // A minimized or hidden window is shown by both. Otherwise the hotkey goes by focus and counts
    // unknown focus as focused. The click also looks at whether the window is covered: after 800
    // ms without focus it shows a covered window and hides an uncovered one. The limit for "just
    // lost the focus" lies between 300 ms and 800 ms.
    const std::vector<Case> cases = {
        {facts(true, false, false, false, std::nullopt), W::Show, W::Show, W::Show},
        {facts(false, true, false, false, std::nullopt), W::Show, W::Show, W::Show},
        {facts(false, false, true, true, std::nullopt), W::Hide, W::Hide, W::Minimize},
        // Not focused: the click took the focus 0.3 s ago, so it hides even when covered.
        {facts(false, false, false, true, 300ms), W::Hide, W::Show, W::Show},
        {facts(false, false, false, true, 800ms), W::Show, W::Show, W::Show},
        {facts(false, false, false, false, 800ms), W::Hide, W::Show, W::Show},
        {facts(false, false, std::nullopt, true, std::nullopt), W::Show, W::Hide, W::Minimize},
        {facts(false, false, std::nullopt, false, std::nullopt), W::Hide, W::Hide, W::Minimize},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(tray_click_action(c.window), c.click) << i;
        EXPECT_EQ(hotkey_action(c.window, true, TrayPresence::There), c.hotkey_with_tray) << i;
        // Gone, Unknown and a false second argument must give the same answer, since none of them
        // promises an icon to return by.
        EXPECT_EQ(hotkey_action(c.window, true, TrayPresence::Gone), c.hotkey_gone) << i;
        EXPECT_EQ(hotkey_action(c.window, true, TrayPresence::Unknown), c.hotkey_gone) << i;
        EXPECT_EQ(hotkey_action(c.window, false, TrayPresence::There), c.hotkey_gone) << i;
    }
}

TEST(TrayHostRules, TheTooltipLeavesOutWhatHasNoValue) {
    EXPECT_EQ(tray_tooltip(std::nullopt, std::nullopt, 0, 0), "Kivo Download Manager 1.0.1");
    EXPECT_EQ(tray_tooltip(std::string("2 downloading, 1 MB/s"), std::nullopt, 0, 0),
              "Kivo Download Manager 1.0.1\n2 downloading, 1 MB/s");
    // The trailing newline in the search proves that the counts follow both texts. Counts of 1 and
    // 2 exercise the singular "download" and the plural "windows".
    const auto all = tray_tooltip(std::string("d"), std::string("l"), 1, 2);
    EXPECT_NE(all.find("\nd\nl\n"), std::string::npos) << all;
    EXPECT_NE(all.find("download finished"), std::string::npos) << all;
    EXPECT_NE(all.find("windows wait until you're back"), std::string::npos) << all;
}

}  // namespace
}  // namespace kzo::window
