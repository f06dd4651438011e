// The "Download complete" window over the fake door, pass by pass: how it looks (access tree and shapes, at
// 1 and 1.25 pixels per point and in Arabic), its warning and notes, what Enter, Escape, its buttons, its
// snooze menu and its close box answer, the drag handle's cursor, an open that waits for the desktop's answer
// (one at a time, a failed one keeps the window), and windows held back while the user is busy.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/complete/download_complete_window.hpp"
#include "app/window/tests/fake_window_model.hpp"
#include "app/window/tests/look.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "ui/host/dialog_host.hpp"
#include "ui/kit/tests/kit_fixtures.hpp"
#include "ui/menu/menu_entry.hpp"
#include "ui/testing/golden.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::window {
namespace {

using testing::FakeWindowModel;
using testing::Harness;

app::CompleteWindowState finished(std::uint64_t id) {
    app::CompleteWindowState s;
    s.id = id;
    s.address = "https://files.example.test/releases/archive-" + std::to_string(id) + ".tar.gz";
    s.path = "/home/user/Downloads/archive-" + std::to_string(id) + ".tar.gz";
    s.size = 5 * 1024 * 1024 + 300;
    return s;
}

struct Windows {
    FakeWindowModel door;
    WindowsState state;
    std::function<void(Ui&)> frame() {
        return [this](Ui& root) { download_complete_windows(door, state, root); };
    }
    void open(Harness& h, std::uint64_t id) {
        h.run(frame(), 2);
        h.focus_window(vp(id), true);
        h.run_until_idle(frame());
    }
    static ViewportId vp(std::uint64_t id) { return dialog_window_id(complete_window_id(id)); }
};

bool is_open(const Harness& h, ViewportId vp) {
    const std::vector<ViewportId> open = h.open_windows();
    return std::ranges::find(open, vp) != open.end();
}

void check_look(float ppp, bool arabic) {
    const testing::ArabicScope language(arabic);
    Harness h({.native_ppp = ppp});
    Windows w;
    w.door.completes.push_back(finished(7));
    w.door.completes.back().notes = {"Renamed: the name was taken."};
    w.open(h, 7);
    for (int i = 0; i < 5; ++i) {
        (void)h.ctx().images().wait_idle(std::chrono::seconds(5));
        h.run(w.frame(), 2);
    }
    const std::string name = testing::look_name("dialogs/download_complete", ppp, arabic);
    EXPECT_EQ(h.ctx().info(Windows::vp(7))->inner->width(), kCompleteSize.x);
    testing::expect_golden_text(h.access_dump(Windows::vp(7)), name + "_access.txt");
    const std::string shapes =
        std::regex_replace(h.shape_dump(Windows::vp(7)), std::regex("texture=[1-9][0-9]*"), "texture=N");
    testing::expect_golden_text(shapes, name + ".txt");
}

TEST(DownloadCompleteWindow, LooksAtOnePixelPerPoint) {
    check_look(1, false);
}
TEST(DownloadCompleteWindow, LooksAtOneAndAQuarter) {
    check_look(1.25f, false);
}
TEST(DownloadCompleteWindow, ArabicIsMirrored) {
    check_look(1, true);
}

TEST(DownloadCompleteWindow, AWarningReplacesTheNotesAndTheSizeIsExact) {
    struct Case {
        std::string name;
        std::vector<std::string> notes;
        std::optional<std::string> warning;
        std::string shown, hidden;
    } cases[] = {
        {"notes joined",
         {"First note.", "Second note."},
         std::nullopt,
         "First note. Second note.",
         "checksum"},
        {"the warning wins",
         {"First note."},
         "The checksum does NOT match",
         "The checksum does NOT match",
         "First note."},
        {"neither", {}, std::nullopt, "Downloaded", "note"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h({.gpu = false});
        Windows w;
        w.door.completes.push_back(finished(3));
        w.door.completes.back().notes = c.notes;
        w.door.completes.back().checksum_text = c.warning;
        w.open(h, 3);
        const std::string dump = h.access_dump(Windows::vp(3));
        EXPECT_NE(dump.find(c.shown), std::string::npos) << dump;
        EXPECT_EQ(dump.find(c.hidden), std::string::npos) << dump;
        EXPECT_NE(dump.find("(\u20665243180\u2069 Bytes)"), std::string::npos) << dump;
    }
}

// The handle the file is dragged from shows a hand that can pick it up; the rest of the window does not.
TEST(DownloadCompleteWindow, TheDragHandleShowsTheOpenHand) {
    for (const bool arabic : {false, true}) {
        SCOPED_TRACE(arabic ? "right to left" : "left to right");
        const testing::ArabicScope language(arabic);
        Harness h({.gpu = false});
        Windows w;
        w.door.completes.push_back(finished(7));
        w.open(h, 7);
        const ViewportId vp = Windows::vp(7);
        const float handle_x = arabic ? kCompleteSize.x - 427 : 427;
        h.move({handle_x, 197}, vp);
        h.run(w.frame(), 2);
        EXPECT_EQ(h.platform().cursor(vp), CursorIcon::OpenHand);
        h.move({kCompleteSize.x / 2, 20}, vp);
        h.run(w.frame(), 2);
        EXPECT_NE(h.platform().cursor(vp), CursorIcon::OpenHand);
    }
}

TEST(DownloadCompleteWindow, KeysButtonsSnoozeAndTheCloseBoxAnswer) {
    struct Case {
        std::string name;
        std::function<void(Harness&)> act;
        bool closes;
        std::size_t opens, opened_with, shown_in_folder;
        std::uint8_t snooze;
    } cases[] = {
        {"Enter asks for the open", [](Harness& h) { h.key(Key::Enter); }, false, 1, 0, 0, app::kNoChoice},
        {"Open asks for the open", [](Harness& h) { h.click_node("button:Open"); }, false, 1, 0, 0,
         app::kNoChoice},
        {"Open with...", [](Harness& h) { h.click_node("button:Open with..."); }, true, 0, 1, 0,
         app::kNoChoice},
        {"Open folder", [](Harness& h) { h.click_node("button:Open folder"); }, true, 0, 0, 1,
         app::kNoChoice},
        {"Close", [](Harness& h) { h.click_node("button:Close"); }, true, 0, 0, 0, app::kNoChoice},
        {"Escape closes", [](Harness& h) { h.key(Key::Escape); }, true, 0, 0, 0, app::kNoChoice},
        {"the close box closes", [](Harness& h) { h.close_window(Windows::vp(7)); }, true, 0, 0, 0,
         app::kNoChoice},
        {"For 8 hours from the snooze menu", {}, true, 0, 0, 0, 2},
        {"the tick alone keeps it", [](Harness&) {}, false, 0, 0, 0, app::kNoChoice},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h({.gpu = false});
        Windows w;
        w.door.completes.push_back(finished(7));
        w.door.completes.back().moved_away = true;
        w.open(h, 7);
        h.click_node("check-box:Don't show this dialog again");
        h.run_until_idle(w.frame());
        if (c.snooze != app::kNoChoice) {
            h.click_node("button:Snooze");
            h.run_until_idle(w.frame());
            h.click_node("menu-item:For 8 hours");
        } else {
            c.act(h);
        }
        h.run_until_idle(w.frame());
        EXPECT_EQ(is_open(h, Windows::vp(7)), !c.closes);
        EXPECT_EQ(w.door.open_asks.size(), c.opens);
        if (c.opens) {
            EXPECT_EQ(w.door.open_asks[0].file, finished(7).path);
            EXPECT_TRUE(w.door.open_asks[0].moved_away);
        }
        EXPECT_EQ(w.door.opened_with.size(), c.opened_with);
        EXPECT_EQ(w.door.shown_in_folder.size(), c.shown_in_folder);
        if (c.shown_in_folder) {
            EXPECT_EQ(w.door.shown_in_folder[0], std::make_pair(finished(7).path, true));
        }
        if (!c.closes) {
            EXPECT_TRUE(w.door.completes_closed.empty());
            EXPECT_TRUE(w.door.settings()->show_complete) << "nothing is carried out while it is open";
            continue;
        }
        ASSERT_EQ(w.door.completes_closed.size(), 1u);
        EXPECT_TRUE(w.door.completes_closed[0].dont_show_again);
        EXPECT_EQ(w.door.completes_closed[0].choice, c.snooze);
        EXPECT_FALSE(w.door.settings()->show_complete) << "the tick is carried out as the window closes";
    }
}

// The keys that work the snooze menu are the menu's: Enter picks without pressing the window's default Open,
// and Escape closes only the menu, leaving the keyboard on the button (F4 opens the menu again from there).
TEST(DownloadCompleteWindow, TheSnoozeMenuKeepsItsEnterAndEscape) {
    struct Case {
        std::string name;
        std::vector<Key> keys;
        bool closes;
        std::uint8_t snooze;
    } cases[] = {
        {"Down and Enter snooze", {Key::Down, Key::Enter}, true, 0},
        {"End and Enter snooze until restart", {Key::End, Key::Enter}, true, 3},
        {"Escape closes only the menu", {Key::Escape}, false, app::kNoChoice},
    };
    const ViewportId menu = menu::menu_window_id("menu-button-complete-snooze", 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h({.gpu = false});
        Windows w;
        w.door.completes.push_back(finished(7));
        w.open(h, 7);
        h.click_node("button:Snooze");
        h.run_until_idle(w.frame());
        ASSERT_TRUE(is_open(h, menu));
        for (const Key k : c.keys) {
            h.key(k);
            h.run_until_idle(w.frame());
        }
        EXPECT_FALSE(is_open(h, menu));
        EXPECT_TRUE(w.door.open_asks.empty()) << "the Enter was the menu's, not Open's";
        EXPECT_EQ(is_open(h, Windows::vp(7)), !c.closes);
        if (c.closes) {
            ASSERT_EQ(w.door.completes_closed.size(), 1u);
            EXPECT_EQ(w.door.completes_closed[0].choice, c.snooze);
            continue;
        }
        EXPECT_TRUE(w.door.completes_closed.empty());
        h.key(Key::F4);
        h.run_until_idle(w.frame());
        EXPECT_TRUE(is_open(h, menu)) << "the keyboard is back on the Snooze button";
    }
}

// The program opens the window by itself: it takes no focus, so the user's Enter stays where the user types,
// and Enter opens the file only after the user has come to the window (not with the focus a window manager
// hands it on mapping).
TEST(DownloadCompleteWindow, AWindowThatOpensByItselfTakesNoKeys) {
    Harness h({.gpu = false});
    Windows w;
    h.run(w.frame(), 2);
    h.focus_window(Context::root(), true);
    w.door.completes.push_back(finished(4));
    h.run(w.frame(), 2);
    ASSERT_TRUE(is_open(h, Windows::vp(4)));
    EXPECT_FALSE(h.ctx().info(Windows::vp(4))->focused);
    EXPECT_TRUE(h.ctx().info(Context::root())->focused) << "the focus stays where it was";
    h.key(Key::Enter);
    h.run_until_idle(w.frame());
    EXPECT_TRUE(w.door.open_asks.empty());

    // The focus and a key in one pass: no press of Open yet; the next Enter is the user's.
    h.focus_window(Windows::vp(4), true);
    h.key(Key::Enter);
    h.run(w.frame());
    EXPECT_TRUE(w.door.open_asks.empty());
    h.run_until_idle(w.frame());
    h.key(Key::Enter);
    h.run_until_idle(w.frame());
    EXPECT_EQ(w.door.open_asks.size(), 1u);
}

TEST(DownloadCompleteWindow, AnOpenWaitsForItsAnswerOneAtATime) {
    Harness h({.gpu = false});
    Windows w;
    w.door.completes.push_back(finished(5));
    w.open(h, 5);
    h.click_node("button:Open");
    h.run_until_idle(w.frame());
    h.key(Key::Enter);
    h.run_until_idle(w.frame());
    h.click_node("button:Open");
    h.run_until_idle(w.frame());
    ASSERT_EQ(w.door.open_asks.size(), 1u) << "one open at a time";
    EXPECT_TRUE(is_open(h, Windows::vp(5)));

    // The desktop could not open it: the window stays, and Open asks again.
    w.door.answer_open(0, false);
    h.run_until_idle(w.frame());
    EXPECT_TRUE(is_open(h, Windows::vp(5)));
    h.click_node("button:Open");
    h.run_until_idle(w.frame());
    ASSERT_EQ(w.door.open_asks.size(), 2u);
    EXPECT_NE(w.door.open_asks[0].slot, w.door.open_asks[1].slot) << "a new ask has a slot of its own";

    // An answer for another file is not this one's.
    {
        std::lock_guard lock(w.door.open_asks[1].slot->mutex);
        w.door.open_asks[1].slot->key = "/elsewhere/other.bin";
        w.door.open_asks[1].slot->answer = true;
    }
    h.run_until_idle(w.frame());
    EXPECT_TRUE(is_open(h, Windows::vp(5)));

    w.door.answer_open(1, true);
    h.run_until_idle(w.frame());
    EXPECT_FALSE(is_open(h, Windows::vp(5))) << "an opened file closes its window";
    ASSERT_EQ(w.door.completes_closed.size(), 1u);
    EXPECT_FALSE(w.door.completes_closed[0].dont_show_again);
    EXPECT_EQ(w.door.completes_closed[0].choice, app::kNoChoice);
}

TEST(DownloadCompleteWindow, EachDownloadHasItsWindowAndABusyUserHoldsNewOnesBack) {
    Harness h({.gpu = false});
    Windows w;
    w.door.completes.push_back(finished(1));
    w.door.completes.push_back(finished(2));
    w.state.waiting.push_back({app::WindowKind::Complete, 1});
    h.run(w.frame(), 2);
    EXPECT_TRUE(is_open(h, Windows::vp(1)));
    EXPECT_TRUE(is_open(h, Windows::vp(2)));
    EXPECT_TRUE(w.state.waiting.empty()) << "the request is answered by the window";

    // While the user is busy a new window waits; the open ones stay.
    w.door.change_settings([](model::Settings& s) { s.hold_popups = true; });
    w.state.hold.enabled = true;
    w.state.hold.reason = HoldReason::FullScreenApp;
    w.door.completes.push_back(finished(3));
    h.run(w.frame(), 3);
    EXPECT_TRUE(is_open(h, Windows::vp(1)));
    EXPECT_TRUE(is_open(h, Windows::vp(2)));
    EXPECT_FALSE(is_open(h, Windows::vp(3)));
    EXPECT_EQ(w.door.completes.size(), 3u) << "its record waits";

    // The busy time has been over for a while.
    w.state.hold.reason.reset();
    w.state.hold.clear_since = std::chrono::steady_clock::now() - std::chrono::seconds(2);
    h.run(w.frame(), 2);
    EXPECT_TRUE(is_open(h, Windows::vp(3)));
}

// A queue that ends may finish several downloads in one pass: their windows open one cascade step (28 pt)
// apart, right of and below the one before, not on one spot; a window opened after some closed takes the
// step of the windows still open.
TEST(DownloadCompleteWindow, WindowsOpenedTogetherAreCascaded) {
    Harness h({.gpu = false});
    Windows w;
    for (std::uint64_t id = 1; id <= 5; ++id) w.door.completes.push_back(finished(id));
    h.run(w.frame(), 2);
    std::vector<Vec2> at;
    for (std::uint64_t id = 1; id <= 5; ++id) {
        const ViewportInfo* info = h.ctx().info(Windows::vp(id));
        ASSERT_TRUE(info != nullptr && info->outer) << id;
        at.push_back(info->outer->min);
    }
    for (std::size_t i = 1; i < at.size(); ++i) EXPECT_EQ(at[i] - at[i - 1], (Vec2{28, 28})) << i;

    // The first three close; the next one opens one step after the two left.
    w.door.completes.erase(w.door.completes.begin(), w.door.completes.begin() + 3);
    h.run(w.frame(), 2);
    w.door.completes.push_back(finished(6));
    h.run(w.frame(), 2);
    const ViewportInfo* sixth = h.ctx().info(Windows::vp(6));
    ASSERT_TRUE(sixth != nullptr && sixth->outer);
    EXPECT_EQ(sixth->outer->min - at[0], (Vec2{56, 56}));
}

}  // namespace
}  // namespace kzo::window
