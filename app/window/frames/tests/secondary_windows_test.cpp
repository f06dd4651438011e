// The secondary-window mechanism over a real application object: the notice window shows the newest notice
// until OK, Enter or its close box, sized from its text; the popup hold keeps popups back while the screen is
// locked and lets them out one at a time; the open-window register logs what opened and closed.

#include "app/window/frames/secondary_windows.hpp"
#include "app/window/frames/tests/frames_update.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>

#include "app/core/intake/upkeep/worker_notices.hpp"
#include "app/core/ports/service_callbacks.hpp"
#include "app/core/tests/core_fixture.hpp"
#include "app/core/tests/fakes/fake_ports.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/frames/open_windows.hpp"
#include "app/window/frames/popup_hold.hpp"
#include "app/window/frames/window_numbers.hpp"
#include "app/window/messages/download/message_windows.hpp"
#include "app/window/tests/fake_window_model.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "app/windowed/tests/real_core.hpp"
#include "i18n/active_language.hpp"
#include "i18n/language_table.hpp"
#include "i18n/message_format.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/log.hpp"
#include "testing/eventually.hpp"
#include "ui/host/dialog_host.hpp"
#include "ui/kit/labels.hpp"
#include "ui/testing/golden.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::window {
namespace {

using namespace std::chrono_literals;
using testing::Harness;

class NoticeWindow : public ::testing::Test {
  protected:
    std::function<void(Ui&)> frame() {
        return [this](Ui& root) {
            auto door = core.door();
            testing::frames_update(door, state, root);
        };
    }
    static ViewportId notice() { return dialog_window_id("notice"); }
    void open(Harness& h) {
        h.run(frame(), 2);
        h.focus_window(notice(), true);
        h.run_until_idle(frame());
    }
    // Each notice in turn, answered by OK, until none waits.
    void answer_notices(Harness& h, std::initializer_list<const char*> titles) {
        for (const char* title : titles) {
            SCOPED_TRACE(title);
            open(h);
            const std::string access = h.access_dump(notice());
            EXPECT_NE(access.find(std::string("window \"") + title + "\""), std::string::npos) << access;
            h.click_node("button:OK");
            h.run_until_idle(frame());
        }
        EXPECT_FALSE(state.pending_notice.has_value());
        EXPECT_TRUE(state.waiting_notices.empty());
    }

    testing::RealCore core{app::testing::empty_store()};
    WindowsState state;
};

TEST_F(NoticeWindow, ShowsTheTickNoticeUntilOk) {
    core.post_tick_notice(app::Notice{"Move/Rename", "The file could not be moved."});
    Harness h({.gpu = false});
    open(h);
    EXPECT_FALSE(core.tick_notice_waiting()) << "the window took the notice over";
    EXPECT_NE(h.access_dump(notice()).find("window \"Move/Rename\""), std::string::npos);
    EXPECT_NE(h.shape_dump(notice()).find("The file could not be moved."), std::string::npos);
    h.click_node("button:OK");
    h.run_until_idle(frame());
    EXPECT_FALSE(state.pending_notice.has_value());
    h.run(frame());
    const std::vector<ViewportId> open = h.ctx().open_windows();
    EXPECT_EQ(std::ranges::find(open, notice()), open.end()) << "the notice window stays open";
}

// A notice keeps what happened, not words: posted in one language and drawn after a change of language, the
// box shows the new language's rows, and a change while it is shown follows at the next frame.
TEST_F(NoticeWindow, ANoticeIsWordedInTheLanguageActiveAsItIsDrawn) {
    const platform::IoError busy = platform::IoError::make(platform::IoErrorKind::WouldBlock, "busy");
    core.post_tick_notice(app::Notice{
        "Delete",
        app::deletion_failures_notice({{"/d/a.bin", busy}, {"/d/b.bin", busy}, {"/d/c.bin", busy}})});
    i18n::apply_language_choice("de");
    Harness h({.gpu = false});
    open(h);
    // The values are isolated; the box wraps its text.
    const std::string german = i18n::strip_isolates(h.shape_dump(notice()));
    const std::string german_title = h.access_dump(notice());
    i18n::set_active_language(i18n::kEnglishIndex);
    h.run(frame());
    const std::string english = i18n::strip_isolates(h.shape_dump(notice()));
    EXPECT_NE(german_title.find("window \"Löschen\""), std::string::npos) << german_title;
    EXPECT_NE(german.find("konnte nicht von der Festplatte gelöscht werden: busy"), std::string::npos)
        << german;
    EXPECT_NE(german.find("Dateien konnten ebenfalls nicht gelöscht werden."), std::string::npos) << german;
    EXPECT_NE(english.find("could not be deleted from the disk: busy"), std::string::npos) << english;
    EXPECT_NE(english.find("2 more files could not be deleted either."), std::string::npos) << english;
    EXPECT_EQ(english.find("gelöscht"), std::string::npos) << english;
}

TEST_F(NoticeWindow, EnterDismissesAndANewerNoticeReplacesTheShownOne) {
    core.post_intake_notice(app::WorkerNotice{"Kivo Download Manager", "first"});
    Harness h({.gpu = false});
    open(h);
    core.post_tick_notice(app::Notice{"Add torrent", "second"});
    h.run(frame());
    const std::string shapes = h.shape_dump(notice());
    EXPECT_NE(shapes.find("second"), std::string::npos) << shapes;
    EXPECT_EQ(shapes.find("first"), std::string::npos) << shapes;
    h.key(Key::Enter);
    h.run(frame());
    EXPECT_FALSE(state.pending_notice.has_value());
}

// Notices of the request intake that come while one is open wait for it: the private-window explanation
// due meanwhile and a worker notice after it are shown in turn once the open one is closed, none lost.
TEST_F(NoticeWindow, IntakeNoticesThatComeWhileOneIsOpenAreShownInTurn) {
    (void)app::take_worker_notices();  // the list is process-wide
    core.post_intake_notice(app::WorkerNotice{"Delete", "first"});
    Harness h({.gpu = false});
    open(h);
    core.ask_private_notice();
    core.show_intake_notices();
    h.run(frame());
    app::post_worker_notice("Open folder", "second");
    core.show_intake_notices();
    h.run(frame());
    answer_notices(h, {"Delete", "Private-window downloads", "Open folder"});
}

// A Click'n'Load port another program holds is told in the window, in its turn after an earlier notice.
TEST_F(NoticeWindow, AClickNLoadPortHeldElsewhereIsToldInItsTurn) {
    core.post_intake_notice(app::WorkerNotice{"Delete", "first"});
    core.post_cnl_notice(app::Notice{"Click'n'Load", "port 9666 is taken"});
    Harness h({.gpu = false});
    answer_notices(h, {"Delete", "Click'n'Load"});
}

TEST(NoticeWindowSize, FollowsTheTextWithinItsBounds) {
    EXPECT_EQ(notice_window_size("0123456789", 0), (Vec2{260, 80}));
    EXPECT_EQ(notice_window_size(std::string(100, 'x'), 0), (Vec2{480, 80}));
    EXPECT_EQ(notice_window_size(std::string(50, 'x'), 13), (Vec2{320, 93}));
    // Characters, not bytes: 50 two-byte letters are as wide as 50 plain ones.
    std::string accented;
    for (int i = 0; i < 50; ++i) accented += "\u00e9";
    EXPECT_EQ(notice_window_size(accented, 0).x, 320);
}

struct HoldClock {
    PopupHold::Time now{};
    void pass(std::chrono::milliseconds d) { now += d; }
};

std::optional<HoldReason> locked() {
    return HoldReason::LockedScreen;
}
std::optional<HoldReason> clear() {
    return std::nullopt;
}

TEST(PopupHold, LockedScreenHoldsNewPopupsAndReleasesThemOneAtATime) {
    PopupHold hold;
    HoldClock clock;
    clock.pass(1h);
    // A popup showing before the lock keeps showing.
    update_popup_hold(hold, true, clock.now, &clear);
    EXPECT_TRUE(may_show_popup(hold, {0, 1}, clock.now));
    prune_popup_hold(hold);
    clock.pass(1s);
    update_popup_hold(hold, true, clock.now, &locked);
    EXPECT_TRUE(may_show_popup(hold, {0, 1}, clock.now));
    EXPECT_FALSE(may_show_popup(hold, {0, 2}, clock.now));
    EXPECT_FALSE(may_show_popup(hold, {3, 0}, clock.now));
    prune_popup_hold(hold);
    EXPECT_EQ(hold.held.size(), 2u);
    // Unlocked: nothing for a whole second, then one popup per 250 ms in arrival order.
    clock.pass(1s);
    update_popup_hold(hold, true, clock.now, &clear);
    EXPECT_FALSE(may_show_popup(hold, {0, 2}, clock.now));
    EXPECT_FALSE(may_show_popup(hold, {3, 7}, clock.now));
    prune_popup_hold(hold);
    clock.pass(1s);
    update_popup_hold(hold, true, clock.now, &clear);
    EXPECT_FALSE(may_show_popup(hold, {3, 9}, clock.now)) << "a later popup went first";
    EXPECT_TRUE(may_show_popup(hold, {0, 2}, clock.now));
    prune_popup_hold(hold);
    clock.pass(100ms);
    update_popup_hold(hold, true, clock.now, &clear);
    EXPECT_TRUE(may_show_popup(hold, {0, 2}, clock.now));
    EXPECT_FALSE(may_show_popup(hold, {3, 9}, clock.now)) << "released 100 ms after the one before";
    prune_popup_hold(hold);
    clock.pass(300ms);
    update_popup_hold(hold, true, clock.now, &clear);
    EXPECT_TRUE(may_show_popup(hold, {0, 2}, clock.now));
    EXPECT_TRUE(may_show_popup(hold, {3, 9}, clock.now));
}

std::optional<HoldReason> game() {
    return HoldReason::FullScreenGame;
}

// A busy time is told in the log once when pop-ups begin to wait and once when the first comes out.
TEST(PopupHold, AGameHoldsThreePopupsAndTheLogTellsItOnceEachWay) {
    PopupHold hold;
    HoldClock clock;
    clock.pass(1h);
    log::Capture log;
    const std::vector<PopupKey> popups{{0, 1}, {0, 2}, {4, 0}};
    const auto ask_all = [&] {
        std::string shown;
        for (const PopupKey& k : popups) shown += may_show_popup(hold, k, clock.now) ? '1' : '0';
        prune_popup_hold(hold);
        return shown;
    };
    update_popup_hold(hold, true, clock.now, &game);
    EXPECT_EQ(ask_all(), "000");
    clock.pass(1s);
    update_popup_hold(hold, true, clock.now, &game);
    EXPECT_EQ(ask_all(), "000");
    clock.pass(1s);
    update_popup_hold(hold, true, clock.now, &clear);
    EXPECT_EQ(ask_all(), "000") << "within the first second after the game";
    // Then one at a time, 250 ms apart.
    const char* steps[] = {"100", "110", "111"};
    clock.pass(1s);
    for (const char* want : steps) {
        update_popup_hold(hold, true, clock.now, &clear);
        EXPECT_EQ(ask_all(), want);
        clock.pass(250ms);
    }
    std::vector<std::string> lines;
    for (const log::Capture::Record& r : log.records()) {
        EXPECT_EQ(r.target, "kzo_app::hold") << r.message;
        EXPECT_EQ(r.level, log::Level::Info) << r.message;
        lines.push_back(r.message);
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"pop-ups wait: a full-screen game is on",
                                               "pop-ups shown: a full-screen game is over, 3 waited"}));
}

TEST(PopupHold, TurnedOffLetsEverythingOut) {
    PopupHold hold;
    HoldClock clock;
    update_popup_hold(hold, true, clock.now, &locked);
    EXPECT_FALSE(may_show_popup(hold, {0, 5}, clock.now));
    prune_popup_hold(hold);
    update_popup_hold(hold, false, clock.now, &locked);
    EXPECT_TRUE(may_show_popup(hold, {0, 5}, clock.now));
    EXPECT_TRUE(hold.held.empty());
}

TEST(PopupHold, APopupThatStopsAskingIsForgotten) {
    PopupHold hold;
    HoldClock clock;
    update_popup_hold(hold, true, clock.now, &locked);
    EXPECT_FALSE(may_show_popup(hold, {1, 3}, clock.now));
    prune_popup_hold(hold);
    update_popup_hold(hold, true, clock.now + 2s, &locked);
    prune_popup_hold(hold);
    EXPECT_TRUE(hold.held.empty());
}

// A window's animation (a progress bar's glide) asks for passes of its own: an open dialog beside it keeps
// its last frame and its state, and its body is not run again for them.
TEST(SecondaryWindowFrame, AnotherWindowsAnimationRunsNotTheBodyOfAnOpenDialog) {
    reset_open_windows();
    WindowsState state;
    int dialog_bodies = 0, glides = 0;
    const std::function<void(Ui&)> frame = [&](Ui& root) {
        note_open_window("main");
        const auto closes = [](bool) { return false; };
        (void)run_secondary_window(
            root, state, SecondaryWindow{"dialog", "Dialog", {300, 200}},
            [&](Ui& ui, float, float x, float y) {
                ++dialog_bodies;
                caption_at(ui, x, y, "Dialog text", Rgba8::opaque(0, 0, 0));
                return false;
            },
            closes);
        (void)run_secondary_window(
            root, state, SecondaryWindow{"glider", "Glider", {300, 100}},
            [&](Ui& ui, float, float x, float y) {
                ++glides;
                caption_at(ui, x, y, "Glide " + std::to_string(glides), Rgba8::opaque(0, 0, 0));
                ui.ctx().request_repaint_of(dialog_window_id("glider"), 80ms);
                return false;
            },
            closes);
        finish_open_windows_frame();
    };
    Harness h;
    h.run(frame, 3);
    const std::string drawn = h.shape_dump(dialog_window_id("dialog"));
    ASSERT_FALSE(drawn.empty());
    const int bodies = dialog_bodies, glided = glides;
    for (int step = 0; step < 5; ++step) h.advance(80ms);
    EXPECT_GE(glides - glided, 5) << "the animation's own passes";
    EXPECT_EQ(dialog_bodies, bodies) << "the dialog's body is not run for them";
    EXPECT_EQ(h.shape_dump(dialog_window_id("dialog")), drawn) << "it stays open as it was";
    EXPECT_TRUE(previous_open_windows().contains("dialog"));
    // A whole pass runs it again, as the same opening.
    const std::uint64_t opening =
        *h.ctx().memory().get<std::uint64_t>(dialog_window_id("dialog").with("dialog-opening"));
    h.ctx().request_repaint();
    h.run(frame);
    EXPECT_EQ(dialog_bodies, bodies + 1);
    EXPECT_EQ(*h.ctx().memory().get<std::uint64_t>(dialog_window_id("dialog").with("dialog-opening")),
              opening)
        << "not opened anew";
}

TEST(OpenWindows, LogsOpenedAndClosedOnce) {
    std::vector<std::string> lines;
    log::set_sink([&](log::Level, std::string_view, std::string_view line) { lines.emplace_back(line); });
    reset_open_windows();
    note_open_window("main");
    note_open_window("notice");
    note_open_window("main");
    finish_open_windows_frame();
    note_open_window("main");
    note_open_window("notice");
    finish_open_windows_frame();
    note_open_window("main");
    finish_open_windows_frame();
    log::set_sink([](log::Level, std::string_view, std::string_view) {});
    EXPECT_EQ(lines, (std::vector<std::string>{"window opened: main", "window opened: notice",
                                               "window closed: notice"}));
    EXPECT_EQ(previous_open_windows(), (std::set<std::string>{"main"}));
}

// Every download's progress window is "progress": one closing while another stays open is not logged, and
// the crash monitor's record names main and progress.
TEST(OpenWindows, ProgressWindowsShareOneName) {
    std::vector<std::string> lines;
    log::set_sink([&](log::Level, std::string_view, std::string_view line) { lines.emplace_back(line); });
    reset_open_windows();
    const std::vector<std::vector<std::string>> frames{{"main", "progress-3", "progress-17"},
                                                       {"main", "progress-17"},
                                                       {"main", "progress-17", "progress-"},
                                                       {"main", "progress-x1"},
                                                       {"main"}};
    std::vector<std::set<std::string>> names;
    for (const std::vector<std::string>& frame : frames) {
        for (const std::string& id : frame) note_open_window(id);
        finish_open_windows_frame();
        names.push_back(previous_window_names());
    }
    log::set_sink([](log::Level, std::string_view, std::string_view) {});
    EXPECT_EQ(lines, (std::vector<std::string>{"window opened: main", "window opened: progress",
                                               "window opened: progress-", "window opened: progress-x1",
                                               "window closed: progress", "window closed: progress-",
                                               "window closed: progress-x1"}));
    EXPECT_EQ(names[0], (std::set<std::string>{"main", "progress"}));
    EXPECT_EQ(names[1], (std::set<std::string>{"main", "progress"}));
    // The window ids stay whole for what finds a window by its id.
    EXPECT_EQ(previous_open_windows(), (std::set<std::string>{"main"}));
}

}  // namespace
}  // namespace kzo::window
