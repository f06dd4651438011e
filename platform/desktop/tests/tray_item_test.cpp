// The tray item against a real StatusNotifierWatcher (ayatana-indicator-application's service) on a private
// session bus, with gdbus calls standing in for the tray host that clicks the icon and opens its menu.

#include "platform/desktop/tray_item.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "testing/eventually.hpp"
#include "testing/installed.hpp"
#include "testing/session_bus.hpp"

namespace kzo::platform {
namespace {

// A full path, because the service is not in a folder that PATH normally lists.
constexpr const char* kWatcher =
    "/usr/libexec/ayatana-indicator-application/ayatana-indicator-application-service";

TEST(TrayLabel, MarksTheAccessLetterAndDoublesLiteralUnderscores) {
    struct Case {
        std::string text;
        std::optional<std::size_t> access;
        std::string label;
    };
    // "__" with the mark at 0 gives five underscores: one for the mark, then two for each literal
    // one. In "tail_" offset 5 equals the length, so there is no letter to mark and just the
    // doubling remains.
    const std::vector<Case> cases = {
        {"a_b & c", std::nullopt, "a__b & c"}, {"Exit", 1, "E_xit"},   {"__", 0, "_____"},
        {"Options", std::nullopt, "Options"},  {"tail_", 5, "tail__"},  // an offset past the end marks
                                                                        // nothing
    };
    for (const auto& c : cases) EXPECT_EQ(dbusmenu_label(c.text, c.access), c.label) << c.text;
}

TEST(TrayPixmaps, KeepsSixteenToTwoHundredFiftySixPixelsAsNetworkOrderArgb) {
    // `extra` adds bytes beyond size * size * 4, which makes a picture whose data does not fit its
    // stated size.
    const auto square = [](int size, std::size_t extra = 0) {
        TrayPicture p{size, std::vector<std::uint8_t>(static_cast<std::size_t>(size * size) * 4 + extra)};
        // The condition i + 3 < size keeps a whole pixel within the data.
        for (std::size_t i = 0; i + 3 < p.rgba.size(); i += 4) {
            p.rgba[i] = 0x11, p.rgba[i + 1] = 0x22, p.rgba[i + 2] = 0x33, p.rgba[i + 3] = 0x44;
        }
        return p;
    };
    const auto out =
        tray_pixmaps({square(8), square(15), square(16), square(24, 4), square(256), square(257)});
    // 8 and 15 are too small, 257 is too large, and the 24 pixel picture has 4 bytes too many.
    // That leaves 16 and 256, both limits included, in the order given.
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].size, 16);
    EXPECT_EQ(out[1].size, 256);
    ASSERT_EQ(out[0].argb.size(), 16u * 16u * 4u);
    // Alpha moves to the front: the RGBA bytes 11 22 33 44 come out as 44 11 22 33.
    EXPECT_EQ(out[0].argb[0], 0x44);
    EXPECT_EQ(out[0].argb[1], 0x11);
    EXPECT_EQ(out[0].argb[2], 0x22);
    EXPECT_EQ(out[0].argb[3], 0x33);
}

// What the item reported, in order, from its own thread.
struct Seen {
    // The item's callbacks write the lists while the test's thread polls them, so both sides take
    // this lock.
    std::mutex mutex;
    std::vector<TrayEvent> events;
    std::vector<TrayPresence> presences;
    // Returns a copy and leaves the list as it is, so a wait can poll the count and the test can
    // still read the events afterwards.
    std::vector<TrayEvent> take_events() {
        std::lock_guard lock(mutex);
        return events;
    }
    // Unknown stands for "nothing reported yet", so a wait for another state simply goes on.
    TrayPresence last_presence() {
        std::lock_guard lock(mutex);
        return presences.empty() ? TrayPresence::Unknown : presences.back();
    }
};

class TrayItemBus : public ::testing::Test {
  protected:
    // A skip or a failed ASSERT here keeps the test body from running, so the bodies use bus_
    // without checking it.
    void SetUp() override {
        if (auto missing = testing::SessionBus::missing_program()) KZO_SKIP_MISSING() << *missing;
        auto bus = testing::SessionBus::start();
        ASSERT_TRUE(bus.has_value()) << bus.error();
        bus_ = std::move(*bus);
    }

    // Can be called again after watcher_.stop(), which is how a test restarts the watcher on the
    // same bus.
    bool start_watcher() {
        return watcher_.start({kWatcher}, env(), bus_->folder() / "watcher.log", std::nullopt, false);
    }
    // Child processes get the private bus and a home inside its folder, so they do not talk to the
    // session of whoever runs the tests.
    std::vector<std::string> env() const {
        return testing::desktop_free_environment(
            {"DBUS_SESSION_BUS_ADDRESS=" + bus_->address(), "HOME=" + bus_->folder().string()});
    }
    // gdbus's one-line answer, or its error text after "error: ".
    std::string gdbus(std::vector<std::string> args) {
        std::vector<std::string> argv = {"gdbus", "call", "--address", bus_->address()};
        argv.insert(argv.end(), args.begin(), args.end());
        testing::ChildProcess call;
        // The counter gives each call a log of its own, so the error text read below belongs to
        // this call alone.
        const auto log = bus_->folder() / ("gdbus-" + std::to_string(++calls_) + ".log");
        // This text lacks the "error: " prefix, so a gdbus that did not start cannot pass for a
        // refused call.
        if (!call.start(argv, env(), log, std::nullopt, true)) return "not started";
        auto line = call.read_line(10000);
        if (line) return *line;
        return "error: " + testing::read_text_file(log);
    }
    std::string on_item(const std::string& path, const std::string& method, std::vector<std::string> args) {
        // The closing "--" ends gdbus's options; without it arguments such as "-5" or "-1" would
        // be read as options.
        std::vector<std::string> all = {
            "--dest", item_->service_name(), "--object-path", path, "--method", method, "--"};
        all.insert(all.end(), args.begin(), args.end());
        return gdbus(all);
    }
    // Returns void because ASSERT_TRUE can be used only in a function that returns nothing.
    void start_item() {
        TrayItemOptions options;
        options.bus_address = bus_->address();
        options.title = "Kivo Download Manager";
        options.tooltip = "Kivo Download Manager 1.0.1\n2 downloading";
        // A white, opaque 16 pixel square, the smallest size that is kept: 16 * 16 * 4 = 1024
        // bytes of 0xFF, which read the same in RGBA and ARGB.
        options.pictures = {TrayPicture{16, std::vector<std::uint8_t>(16 * 16 * 4, 0xFF)}};
        auto item = TrayItem::start(
            options,
            [this](const TrayEvent& e) {
                // Runs on the item's thread, hence the lock; the same goes for the presence
                // callback.
                std::lock_guard lock(seen_.mutex);
                seen_.events.push_back(e);
            },
            [this](TrayPresence p) {
                std::lock_guard lock(seen_.mutex);
                seen_.presences.push_back(p);
            });
        ASSERT_TRUE(item.has_value()) << item.error();
        item_ = std::move(*item);
    }
    // The list as gdbus prints it. An empty one carries its type, "(<@as []>,)", while one with
    // entries starts directly with the bracket, so the prefix "(<@as" means that the watcher
    // answers and has no item yet.
    std::string registered() {
        return gdbus({"--dest", "org.kde.StatusNotifierWatcher", "--object-path", "/StatusNotifierWatcher",
                      "--method", "org.freedesktop.DBus.Properties.Get", "org.kde.StatusNotifierWatcher",
                      "RegisteredStatusNotifierItems"});
    }

    // Members are destroyed from the last to the first: item_ goes before seen_, which its
    // callbacks write to, and before the watcher and the bus it talks to.
    std::unique_ptr<testing::SessionBus> bus_;
    testing::ChildProcess watcher_;
    Seen seen_;
    std::unique_ptr<TrayItem> item_;
    int calls_ = 0;
};

TEST_F(TrayItemBus, WithoutAWatcherTheIconIsGoneAndComesBackWhenOneAppears) {
    KZO_SKIP_IF_MISSING(kWatcher, "ayatana-indicator-application");
    start_item();
    // Gone has to be seen before the watcher starts; otherwise There could come from the first
    // look and not from noticing a new watcher.
    ASSERT_TRUE(testing::eventually([&] { return item_->presence() == TrayPresence::Gone; }));
    ASSERT_TRUE(start_watcher());
    ASSERT_TRUE(testing::eventually([&] { return item_->presence() == TrayPresence::There; }));
    EXPECT_TRUE(testing::eventually([&] {
        return registered().find(item_->service_name()) != std::string::npos;
    })) << registered();
}

TEST_F(TrayItemBus, TheWatcherStoppedMakesItGoneAndARestartRegistersAgain) {
    KZO_SKIP_IF_MISSING(kWatcher, "ayatana-indicator-application");
    ASSERT_TRUE(start_watcher());
    // Waits until the watcher answers, so the item finds it at its first look.
    ASSERT_TRUE(testing::eventually([&] { return registered().starts_with("(<@as"); })) << registered();
    start_item();
    ASSERT_TRUE(testing::eventually([&] { return item_->presence() == TrayPresence::There; }));
    watcher_.stop();
    ASSERT_TRUE(testing::eventually([&] { return item_->presence() == TrayPresence::Gone; }));
    // The item's state changes before its callback runs on the item's thread: the callback is waited for.
    EXPECT_TRUE(testing::eventually([&] { return seen_.last_presence() == TrayPresence::Gone; }));
    // The item is not touched here: it has to notice the new watcher and register again by itself.
    ASSERT_TRUE(start_watcher());
    ASSERT_TRUE(testing::eventually([&] { return item_->presence() == TrayPresence::There; }));
    EXPECT_TRUE(testing::eventually([&] {
        return registered().find(item_->service_name()) != std::string::npos;
    })) << registered();
}

TEST_F(TrayItemBus, ABusThatDoesNotAnswerHoldsUpOnlyTheItemsThread) {
    KZO_SKIP_IF_MISSING(kWatcher, "ayatana-indicator-application");
    ASSERT_TRUE(start_watcher());
    // The watcher must be up before the pause, so that after the resume nothing but the item's own
    // waiting calls are left to finish.
    ASSERT_TRUE(testing::eventually([&] { return registered().starts_with("(<@as"); })) << registered();
    bus_->pause();
    const auto t0 = std::chrono::steady_clock::now();
    // Had any of these three calls waited for the bus, the test would hang here or run over the
    // 200 ms, since the resume comes later on this same thread.
    start_item();
    item_->set_menu({});
    item_->set_tooltip("waiting");
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(200));
    EXPECT_EQ(item_->presence(), TrayPresence::Unknown);
    bus_->resume();
    EXPECT_TRUE(testing::eventually([&] { return item_->presence() == TrayPresence::There; }));
}

TEST_F(TrayItemBus, NoBusMeansGone) {
    TrayItemOptions options;
    options.bus_address = "unix:path=" + (bus_->folder() / "no-such-socket").string();
    // Start succeeds even though nothing listens at the address: the failed connection shows as
    // presence Gone, not as an error from start. Both callbacks are left empty.
    auto item = TrayItem::start(options, {}, {});
    ASSERT_TRUE(item.has_value());
    EXPECT_TRUE(testing::eventually([&] { return (*item)->presence() == TrayPresence::Gone; }));
}

TEST_F(TrayItemBus, AHostClicksTheIconAndChoosesAMenuEntry) {
    KZO_SKIP_IF_MISSING(kWatcher, "ayatana-indicator-application");
    ASSERT_TRUE(start_watcher());
    start_item();
    ASSERT_TRUE(testing::eventually([&] { return item_->presence() == TrayPresence::There; }));
    const auto entry = [](TrayMenuEntry::Kind kind, std::int32_t id, std::string text) {
        TrayMenuEntry e;
        e.kind = kind, e.id = id, e.text = std::move(text);
        return e;
    };
    auto exit = entry(TrayMenuEntry::Kind::Item, 1, "Exit");
    // Offset 1 is the "x", which the layout below shows as "E_xit".
    exit.access = 1;
    auto downloads = entry(TrayMenuEntry::Kind::Submenu, 6, "Downloads in progress");
    downloads.children = {entry(TrayMenuEntry::Kind::Item, 42, "a_b & c")};
    auto off = entry(TrayMenuEntry::Kind::Item, 7, "Off");
    off.enabled = false;
    item_->set_menu({exit, downloads, off});
    std::string layout;
    ASSERT_TRUE(testing::eventually([&] {
        // Asks from the root entry 0 with depth -1, meaning no limit, and an empty list, meaning
        // all properties. The entry inside the submenu appears only because the depth is
        // unlimited.
        layout = on_item("/MenuBar", "com.canonical.dbusmenu.GetLayout", {"0", "-1", "[]"});
        // The menu is handed to the item's thread, so the layout is polled until the innermost
        // entry shows up.
        return layout.find("a__b & c") != std::string::npos;
    })) << layout;
    EXPECT_NE(layout.find("'E_xit'"), std::string::npos) << layout;

    // "()" is an empty reply, the answer to a call that was accepted. The negative coordinate
    // checks that the sign survives the trip.
    EXPECT_EQ(on_item("/StatusNotifierItem", "org.kde.StatusNotifierItem.Activate", {"120", "-5"}), "()");
    EXPECT_EQ(on_item("/MenuBar", "com.canonical.dbusmenu.Event", {"42", "clicked", "<0>", "0"}), "()");
    // Unknown, disabled and non-click events are answered and ignored; a wrong signature is refused.
    EXPECT_EQ(on_item("/MenuBar", "com.canonical.dbusmenu.Event", {"999", "clicked", "<0>", "0"}), "()");
    EXPECT_EQ(on_item("/MenuBar", "com.canonical.dbusmenu.Event", {"7", "clicked", "<0>", "0"}), "()");
    EXPECT_EQ(on_item("/MenuBar", "com.canonical.dbusmenu.Event", {"42", "hovered", "<0>", "0"}), "()");
    EXPECT_TRUE(on_item("/StatusNotifierItem", "org.kde.StatusNotifierItem.Activate", {"'x'", "'y'"})
                    .starts_with("error: "));
    // An unknown id is an error when its layout is asked for, unlike an event for it, which gets
    // an empty reply.
    EXPECT_TRUE(
        on_item("/MenuBar", "com.canonical.dbusmenu.GetLayout", {"999", "-1", "[]"}).starts_with("error: "));
    // One call with two events: 42 is in the menu and is reported as a click, 5 is not and comes
    // back in the list of unknown ids.
    EXPECT_EQ(on_item("/MenuBar", "com.canonical.dbusmenu.EventGroup",
                      {"[(42, 'clicked', <0>, 0), (5, 'clicked', <0>, 0)]"}),
              "([5],)");

    // Three events remain: the Activate, the click on 42 sent alone, and the click on 42 from the
    // group. The callbacks run on another thread, so they are waited for.
    ASSERT_TRUE(testing::eventually([&] { return seen_.take_events().size() == 3; }));
    const auto events = seen_.take_events();
    EXPECT_EQ(events[0].kind, TrayEvent::Kind::Activate);
    EXPECT_EQ(events[0].x, 120);
    EXPECT_EQ(events[0].y, -5);
    for (int i : {1, 2}) {
        EXPECT_EQ(events[i].kind, TrayEvent::Kind::MenuChosen);
        EXPECT_EQ(events[i].entry, 42);
    }
}

TEST_F(TrayItemBus, TheHostReadsTheIconAndTheTooltip) {
    KZO_SKIP_IF_MISSING(kWatcher, "ayatana-indicator-application");
    // No watcher is started: the host's calls go straight to the item's own bus name, which works
    // without a registration.
    start_item();
    // The item goes onto the bus on its own thread: once it has looked for a watcher its objects are there.
    ASSERT_TRUE(testing::eventually([&] { return item_->presence() != TrayPresence::Unknown; }));
    const auto get = [&](const std::string& name) {
        return on_item("/StatusNotifierItem", "org.freedesktop.DBus.Properties.Get",
                       {"org.kde.StatusNotifierItem", name});
    };
    EXPECT_TRUE(get("IconPixmap").starts_with("(<[(16, 16, [byte 0xff,")) << get("IconPixmap");
    // The fields are an icon name, pictures, a title and a text. The first two are empty; the
    // tooltip's first line becomes the title and what follows the line break the text.
    EXPECT_EQ(get("ToolTip"), "(<('', @a(iiay) [], 'Kivo Download Manager 1.0.1', '2 downloading')>,)");
    EXPECT_EQ(get("Menu"), "(<objectpath '/MenuBar'>,)");
    // Without a line break the whole tooltip is the title and the text is empty. The change is
    // made on the item's thread, so it is polled for.
    item_->set_tooltip("Kivo Download Manager 1.0.1");
    EXPECT_TRUE(testing::eventually([&] {
        return get("ToolTip") == "(<('', @a(iiay) [], 'Kivo Download Manager 1.0.1', '')>,)";
    })) << get("ToolTip");
}

}  // namespace
}  // namespace kzo::platform
