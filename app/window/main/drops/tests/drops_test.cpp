/*
 * Hands dropped items to handle_dropped_items and checks where they end up: a list file is queued
 * in the layout's imports, several links open the grabber as one package, a single link goes to
 * the intake, and what cannot be used is named in a notice. A list file is read in the background,
 * so its result appears only once take_import_results, called again and again, finds the reading
 * done. Later tests send the same items as platform events through the main window's frame steps,
 * and follow the drop target window and its tip as the setting, the pointer and the clock change.
 */
#include "app/window/main/drops/drops.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/grabber/grabber_window.hpp"
#include "app/window/main/drops/drop_target_window.hpp"
#include "app/window/main/layout_frame.hpp"
#include "app/window/main/layout_state.hpp"
#include "app/window/main/main_window_layout.hpp"
#include "app/window/main/tests/main_fixture.hpp"
#include "app/window/tests/fake_window_model.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "testing/eventually.hpp"
#include "testing/temp_dir.hpp"
#include "ui/host/dialog_host.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/menu/menu_entry.hpp"

namespace kzo::window {
namespace {

// The model records what a drop asks for (notices, grabber openings, intake links) while
// state.imports holds the lists still being read. Both must live until the imports are empty,
// because the answer is delivered to the same pair.
struct Dropped {
    testing::FakeWindowModel door;
    LayoutState state;
    void drop(std::vector<std::string> items) { handle_dropped_items(door, state.imports, items); }
    // The newest notice, or an empty string when there is none, so comparing with "" checks that
    // nothing was said.
    std::string notice() const { return door.notices.empty() ? "" : door.notices.back().text.shown(); }
};

TEST(DroppedItems, ListsAreImportedLinksGoToTheGrabberAndTheRestIsNamed) {
    kzo::testing::TempDir dir;
    const auto list = dir.path() / "Links.EF2";
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before the drop reads it.
    std::ofstream(list) << "<\nhttps://a.test/1\n>\n";
    std::ofstream(dir.path() / "archive.zip") << "zip";

    Dropped d;
    // One drop holds every kind at once: a list, two links, a file of no use here and a path that
    // does not exist. gone.txt has a list's extension, yet it must not be queued, which is why one
    // import is expected below.
    d.drop({list.string(), "https://example.test/a%20b.zip", "https://example.test/c%20d.iso",
            (dir.path() / "archive.zip").string(), (dir.path() / "gone.txt").string()});
    ASSERT_EQ(d.state.imports.size(), 1u);  // the list, whatever the case of its extension
    // The grabber opens with them as one package; the main window comes forward; nothing goes to the intake.
    ASSERT_EQ(d.door.grabber_opens.size(), 1u);
    // These names refer into grabber_opens, so they are used before the finished import adds its
    // own entry there.
    const auto& [dropped, source] = d.door.grabber_opens[0];
    EXPECT_EQ(source, "Dropped links");
    ASSERT_EQ(dropped.size(), 2u);
    EXPECT_EQ(dropped[0].address, "https://example.test/a%20b.zip");  // kept encoded
    EXPECT_EQ(dropped[1].address, "https://example.test/c%20d.iso");
    for (const app::FoundLink& link : dropped) EXPECT_EQ(link.package, "Dropped links");
    ASSERT_EQ(d.door.windows.size(), 1u);
    EXPECT_EQ(d.door.windows[0].kind, app::WindowKind::Main);
    EXPECT_TRUE(d.door.dropped_links.empty());
    // Of two unusable items the last one is named, in one notice.
    ASSERT_EQ(d.door.notices.size(), 1u);
    // U+2068 and U+2069 open and close a bidi isolate, which keeps the direction of the characters
    // in a path from reordering the sentence around it.
    EXPECT_EQ(d.notice(), "Nothing to download in \u2068" + (dir.path() / "gone.txt").string() +
                              "\u2069: drop links, a .torrent file, or a list of addresses (.txt, .ef2).");
    // Each try takes whatever has finished and returns at once; the import leaves the list only
    // when its answer has been handled.
    EXPECT_TRUE(kzo::testing::eventually([&] {
        take_import_results(d.door, d.state.imports);
        return d.state.imports.empty();
    }));
    ASSERT_EQ(d.door.grabber_opens.size(), 2u);
    // A list's links are grouped under the name of their file, with its case kept, and not under
    // "Dropped links".
    EXPECT_EQ(d.door.grabber_opens[1].second, "Links.EF2");
    ASSERT_EQ(d.door.grabber_opens[1].first.size(), 1u);
    EXPECT_EQ(d.door.grabber_opens[1].first[0].address, "https://a.test/1");
    EXPECT_EQ(d.door.grabber_opens[1].first[0].package, "Links.EF2");

    // A folder, and a name holding bidi controls, are named inside an isolate.
    Dropped odd;
    // The same model takes both odd drops, which works because notice() looks at the last one
    // only.
    odd.drop({dir.path().string()});
    EXPECT_NE(odd.notice().find(dir.path().string()), std::string::npos);
    // U+202E turns the text after it right to left, so this name would be displayed as
    // "evilexe.txt". The isolate must open before the name for the rest of the sentence to stay in
    // order.
    odd.drop({"evil\u202Etxt.exe"});
    EXPECT_TRUE(odd.notice().starts_with("Nothing to download in \u2068"));
}

TEST(DroppedItems, OneLinkMagnetsAndTorrentFilesGoToTheIntake) {
    // The quoted path is never created, so a torrent is recognised by its name alone, in either
    // case and through the quotes. The intake gets the string exactly as it was dropped, quotes
    // included.
    for (const char* item :
         {"https://example.test/one.zip", "magnet:?xt=urn:btih:abc", "\"/tmp/a b.TORRENT\""}) {
        Dropped d;
        d.drop({item});
        EXPECT_EQ(d.door.dropped_links, std::vector<std::string>{item}) << item;
        EXPECT_EQ(d.notice(), "") << item;
        EXPECT_TRUE(d.door.grabber_opens.empty()) << item;
    }
}

}  // namespace
}  // namespace kzo::window

namespace kzo::window {
namespace {

TEST(DroppedItems, WhatTheToolkitsOwnReceiverTookIsSortedToo) {
    // A source that skips our XdndProxy drops on the window itself; the toolkit hands its items over.
    kzo::testing::TempDir dir;
    const auto list = dir.path() / "links.txt";
    std::ofstream(list) << "https://a.test/1\nhttps://a.test/2\n";
    main_testing::MainHarness m;
    // With the start dialog off, the single link dropped at the end becomes an item without a
    // question in between.
    m.core.change_settings([](model::Settings& s) { s.show_start_dialog = false; });
    auto door = m.core.door();
    const auto frame = [&](Ui& ui) { main_window_frame_steps(door, m.window, ui); };
    m.h.run_until_idle(frame);
    m.h.platform().push_event(Context::root(), Event{Event::FilesDropped{{list.string()}}});
    m.h.run_until_idle(frame);
    // Either a frame or this call may take the answer, since both work on the same imports. The
    // wait is therefore for the grabber to exist, not for a particular call to deliver it.
    EXPECT_TRUE(kzo::testing::eventually([&] {
        take_import_results(door, m.window.layout.imports);
        return door.scheduler().grabber() != nullptr;
    }));
    WindowModel& model = door;
    // The grabber is drawn by its own step, so the main window's frame is not needed from here
    // until the next drop.
    const auto grabber = [&](Ui& ui) { grabber_window_step(model.scheduler(), m.window.frame.windows, ui); };
    m.h.run(grabber, 2);
    m.h.focus_window(dialog_window_id("grabber"), true);
    m.h.run_until_idle(grabber);
    // Taken once: the window lists the file's package with both links.
    ASSERT_EQ(model.scheduler().grabber()->packages.size(), 1u);
    EXPECT_EQ(model.scheduler().grabber()->packages[0].name, "links.txt");
    ASSERT_EQ(model.scheduler().grabber()->links.size(), 2u);
    EXPECT_EQ(model.scheduler().grabber()->links[1].address.serialize(), "https://a.test/2");
    const std::string shown = m.h.access_dump(dialog_window_id("grabber"));
    EXPECT_NE(shown.find("links.txt"), std::string::npos) << shown;
    EXPECT_NE(shown.find("2 of 2 selected"), std::string::npos) << shown;
    (void)model.scheduler().finish_grabber(app::GrabberAnswer::Discard);

    // A link the toolkit decoded gets its escape back where the address is parsed.
    m.h.platform().push_event(Context::root(), Event{Event::FilesDropped{{"https://a.test/two words.zip"}}});
    // One link goes to the intake instead of the grabber, so the space in "two words.zip" is
    // escaped on the way to the item, giving "two%20words.zip".
    m.h.run_until_idle(frame);
    ASSERT_EQ(m.core.items().size(), 1u);
    EXPECT_EQ(m.core.items()[0].url, "https://a.test/two%20words.zip");
}

TEST(DropTargetWindow, ShownWhileTheSettingIsOnWithItsMenu) {
    main_testing::MainHarness m;
    auto door = m.core.door();
    const auto frame = [&](Ui& ui) {
        main_window_frame_steps(door, m.window, ui);
        m.layout(ui);
    };
    // The list is kept in a local because the iterator that find returns must be compared with the
    // end of the same list.
    const auto open = [&] {
        const auto ws = m.h.open_windows();
        return std::ranges::find(ws, drop_target_window_id()) != ws.end();
    };
    m.h.run_until_idle(frame);
    EXPECT_FALSE(open());
    m.core.change_settings([](model::Settings& s) { s.drop_target = true; });
    m.h.run(frame, 2);
    m.h.run_until_idle(frame);
    ASSERT_TRUE(open());
    EXPECT_NE(m.h.access_dump(drop_target_window_id()).find("Kivo Download Manager drop target"),
              std::string::npos);
    // No saved place: it starts near the main window's top-right corner.
    const Rect main = *m.h.ctx().info(Context::root())->outer;
    // The place is 90 in from the right edge and 90 down from the top: a main window with its
    // right edge at 900 and its top at 50 puts it at (810, 140).
    EXPECT_EQ(m.window.layout.drop_window->position, (Vec2{main.max.x - 90, main.min.y + 90}));
    // The point is relative to the drop target window, whose id goes with it. Press and release
    // both go to that window, so the menu opened is its own and not the download list's.
    m.h.move({28, 28}, drop_target_window_id()).press(Button::Secondary, drop_target_window_id());
    m.h.release(Button::Secondary, drop_target_window_id());
    m.h.run_until_idle(frame);
    ASSERT_TRUE(m.window.layout.context_menu);
    EXPECT_EQ(m.window.layout.context_menu->target.kind, ContextTarget::Kind::DropTarget);
    const std::string menu = m.h.access_dump(menu::menu_window_id(context_menu_name(1), 0));
    EXPECT_NE(menu.find("Hide drop target"), std::string::npos) << menu;
    m.core.change_settings([](model::Settings& s) { s.drop_target = false; });
    m.h.run(frame, 2);
    EXPECT_FALSE(open());
    // The layout's record goes together with the window; a record left behind would keep an old
    // position for the next time the setting is turned on.
    EXPECT_FALSE(m.window.layout.drop_window);
}

// The hover tip is a window of its own beside the little window, so its whole text shows.
TEST(DropTargetWindow, ItsTipShowsWholeOutsideIt) {
    using namespace std::chrono_literals;
    main_testing::MainHarness m;
    auto door = m.core.door();
    const auto frame = [&](Ui& ui) {
        main_window_frame_steps(door, m.window, ui);
        m.layout(ui);
    };
    const auto tip_open = [&] {
        const auto ws = m.h.open_windows();
        return std::ranges::find(ws, drop_target_tip_id()) != ws.end();
    };
    m.core.change_settings([](model::Settings& s) { s.drop_target = true; });
    m.h.run(frame, 2);
    m.h.run_until_idle(frame);
    m.h.move({28, 28}, drop_target_window_id());
    // Running until idle does not let the tip's delay pass; only advance() below moves the clock
    // far enough.
    m.h.run_until_idle(frame);
    EXPECT_FALSE(tip_open()) << "not before the pointer has rested";
    m.h.advance(600ms);
    m.h.run_until_idle(frame);
    ASSERT_TRUE(tip_open());
    const std::string text = "Drag links here to download them";
    EXPECT_NE(m.h.access_dump(drop_target_tip_id()).find(text), std::string::npos)
        << m.h.access_dump(drop_target_tip_id());
    // The window's shapes are searched because a tip drawn inside it would be cut off at its
    // edges.
    EXPECT_EQ(m.h.shape_dump(drop_target_window_id()).find("Drag"), std::string::npos)
        << "nothing of it inside the little window";
    const Rect target = *m.h.ctx().info(drop_target_window_id())->outer;
    const Rect tip = *m.h.ctx().info(drop_target_tip_id())->outer;
    EXPECT_FALSE(target.contains(tip.min) && target.contains(tip.max)) << "the tip lies outside the window";
    // A tip at least as wide as the text in the interface font has room for it on one line.
    EXPECT_GE(tip.width(), text_width(m.h.ctx(), ui_font(), text));
    // 28 is the pointer's height inside the window: with the window's top at 100 the pointer is at
    // 128, and the tip must begin lower than that.
    EXPECT_GT(tip.min.y, target.min.y + 28) << "below the pointer";
    // A press hides it; leaving the window closes it.
    m.h.press(Button::Primary, drop_target_window_id()).release(Button::Primary, drop_target_window_id());
    m.h.run_until_idle(frame);
    EXPECT_FALSE(tip_open());
    // Without a window id the move goes to the main window. The clock then runs past the delay
    // again, to show that the tip does not return once the pointer has left.
    m.h.move({400, 300});
    m.h.advance(600ms);
    m.h.run_until_idle(frame);
    EXPECT_FALSE(tip_open());
}

}  // namespace
}  // namespace kzo::window
