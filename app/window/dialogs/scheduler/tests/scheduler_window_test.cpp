// The Scheduler window over the fake door, pass by pass: its pages as they look (access tree, shapes and
// pictures, left to right and in Arabic), the limit texts as they are stored, a queue made in the
// queue-name window and one deleted after the question, Apply, Start now and Stop as they reach the door,
// and the Files page's moves.

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "app/core/view/scheduler.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/confirm/confirm_window.hpp"
#include "app/window/dialogs/scheduler/calendar_popup.hpp"
#include "app/window/dialogs/scheduler/date_time_fields.hpp"
#include "app/window/dialogs/scheduler/scheduler_window.hpp"
#include "app/window/dialogs/tests/door_window.hpp"
#include "app/window/dialogs/tests/text_fit.hpp"
#include "app/window/tests/fake_window_model.hpp"
#include "app/window/tests/look.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "i18n/translate.hpp"
#include "model/load_at_start.hpp"
#include "platform/runtime/runtime.hpp"
#include "testing/environment.hpp"
#include "testing/eventually.hpp"
#include "testing/temp_dir.hpp"
#include "ui/host/dialog_host.hpp"
#include "ui/kit/tests/kit_fixtures.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/testing/golden.hpp"
#include "ui/testing/harness.hpp"
#include "ui/theme/fonts/fonts_thread.hpp"

namespace kzo::window {
namespace {

using namespace dialog_names;
using Ids = std::vector<std::uint64_t>;

// Runs the Scheduler's step over a fake door and checks what the window draws, what its access
// tree says and which requests it sends. Window prepares a door with the two built-in queues and
// Night, which holds three downloads. A test may change the door and ask for a page, then opens
// the window, acts through the Harness and settles it before reading anything. Tables check the
// time, date and calendar arithmetic without a window. Environment variables, language, fonts,
// text size and the remembered wake answer outlive a single window, so tests that change them put
// them back.
app::QueuesBefore run_step(WindowModel& door, WindowsState& windows, Ui& root) {
    return scheduler_step(door, windows, root);
}

// The base class gets this type as its parameter and so can reach step, request and vp without
// virtual calls. The tests use the inherited door and state directly, before and after the window
// is opened.
struct Window : testing::DoorWindow<Window> {
    static void step(WindowModel& door, WindowsState& windows, Ui& root) {
        (void)run_step(door, windows, root);
    }
    static app::WindowRequest request() { return {app::WindowKind::Scheduler}; }
    static ViewportId vp() { return dialog_window_id(kSchedulerId); }

    Window() {
        // The built-in queues are loaded first and take places 0 and 1, so Night, appended below,
        // is place 2. The requests, the running flags and the checks on snapshots all count on
        // that number.
        door.state.load(door.state.items(), {model::builtin_queue(false), model::builtin_queue(true)},
                        door.state.next_id());
        model::Queue night;
        night.name = "Night";
        night.files_at_once = 2;
        // These are the ids of the three downloads added further down, in the order the Files page
        // starts with.
        night.items = {1, 2, 3};
        // A date of its own, so the pictures do not follow the calendar.
        night.schedule.once = model::Date{2027, 5, 14};
        door.state.edit_queues([&](std::vector<model::Queue>& queues) { queues.push_back(night); });
        // One flag for each of the three queues, at the same places as the queues. A test marks
        // Night as running through flag 2.
        door.state.queue_running.assign(3, false);
        // The three downloads differ on purpose in status and size: alpha is queued with 2048
        // bytes, beta is stopped with no size set here, and gamma is complete with 1 << 20, or
        // 1048576, bytes.
        door.state.edit(door.add(1, model::DownloadStatus::Queued, "alpha.zip").id,
                        [&](model::Item& held) { held.size = 2048; });
        door.add(2, model::DownloadStatus::Stopped, "beta.iso");
        door.state.edit(door.add(3, model::DownloadStatus::Complete, "gamma.bin").id,
                        [&](model::Item& held) { held.size = 1 << 20; });
    }
    // This only puts the request in the waiting list, so it belongs before open, whose passes take
    // it from there.
    void ask(app::WindowRequest r) { state.waiting.push_back(std::move(r)); }
    // Picks the Apply requests out of all that the door received, in the order sent, and passes
    // over Start and Stop. The snapshots are copies, so they stay valid when the door gets more
    // requests. A test that cares about the order between Apply and Start has to look at
    // door.scheduler_requests itself.
    std::vector<app::SchedulerSnapshot> applied() const {
        std::vector<app::SchedulerSnapshot> out;
        for (const app::SchedulerRequest& r : door.scheduler_requests)
            if (const auto* a = std::get_if<app::SchedulerRequest::Apply>(&r.what))
                out.push_back(a->snapshot);
        return out;
    }
};

bool has(const std::string& dump, std::string_view part) {
    return dump.find(part) != std::string::npos;
}

// The wake check's answer as the test mode forces it.
struct WakeScope {
    kzo::testing::ScopedVariable offscreen{"KZO_OFFSCREEN", "1"};
    kzo::testing::ScopedVariable wake;
    // The members are set before this body runs, so the remembered answer is dropped once the new
    // code is in place and the next question finds that code.
    explicit WakeScope(const std::string& code) : wake("KZO_TEST_WAKE", code) {
        app::forget_wake_timer_support();
    }
    // This body runs before the members put the variables back. Nothing asks in between, so the
    // next question after the scope sees the restored variables and not the forced answer.
    ~WakeScope() { app::forget_wake_timer_support(); }
};

// Fixes all that the picture could otherwise take from the machine or an earlier test (icons,
// language, wake answer, date and clock formats), opens the page and waits until its shapes stop
// changing. Only then is the look compared, under a name that holds page, scale and direction.
void check_look(float ppp, bool arabic, std::string_view page, app::WindowRequest r) {
    // The program's own file icons, the same on every machine.
    kzo::testing::ScopedVariable system_icons{"KZO_SYSTEM_ICONS", "0"};
    const testing::ArabicScope language(arabic);
    WakeScope wake("needs-admin");
    model::Regional regional;
    // The formats are set by hand, month first with a 12-hour clock, so that the date and time
    // fields do not follow the machine's own formats.
    regional.custom = true;
    regional.order = model::DateOrder::Mdy;
    regional.clock24 = false;
    Harness h({.native_ppp = ppp});
    Window w;
    w.door.change_settings([&](model::Settings& s) { s.regional = regional; });
    w.ask(std::move(r));
    w.open(h);
    // No request names this page, so it is reached by a click on its row. The query is the English
    // caption, which fits because the calls below ask for Arabic only with the files page.
    if (page == "limits") {
        h.click_node("list-item:Download limits");
        w.settle(h);
    }
    // The file icons are made on a thread of their own, which asks for a pass once each is there.
    std::string shapes = h.shape_dump(Window::vp());
    // At most 100 rounds of 20 ms, so about two seconds of waiting plus the passes. If the shapes
    // still change after that, the last state is compared as it is.
    for (int i = 0; i < 100; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        w.settle(h);
        std::string now = h.shape_dump(Window::vp());
        // The exchange stores the new dump and returns the one before it, so two dumps in a row
        // are compared, and equal ones end the wait.
        if (std::exchange(shapes, std::move(now)) == shapes) break;
    }
    const std::string name =
        testing::look_name(std::string("dialogs/scheduler_") + std::string(page), ppp, arabic);
    testing::expect_look(h, Window::vp(), name);
}

// Number 2 is Night in the Window fixture. The limits request names neither queue nor page, as
// that page is opened by a click on the tree.
const app::WindowRequest kSchedule{app::WindowKind::Scheduler, 2, "schedule"};
const app::WindowRequest kFiles{app::WindowKind::Scheduler, 2, "files"};
const app::WindowRequest kLimits{app::WindowKind::Scheduler};

TEST(SchedulerWindow, SchedulePageLooks) {
    check_look(1, false, "schedule", kSchedule);
    check_look(1.25f, false, "schedule", kSchedule);
}
TEST(SchedulerWindow, FilesPageLooks) {
    check_look(1, false, "files", kFiles);
    check_look(1.25f, false, "files", kFiles);
}
TEST(SchedulerWindow, LimitsPageLooks) {
    check_look(1, false, "limits", kLimits);
    check_look(1.25f, false, "limits", kLimits);
}
TEST(SchedulerWindow, ArabicIsMirrored) {
    check_look(1, true, "files", kFiles);
}

// No page shortens a caption, a label or a built-in queue's name, paints past the window or paints one text
// over another (a tab's label shortened with its whole text on hover is the tab strip's own). In English
// and German, at two sizes, in the stand-in face and in the system's faces, with either wake note.
TEST(SchedulerWindow, NoPageCutsATextInEnglishOrGerman) {
    kzo::testing::ScopedVariable system_icons{"KZO_SYSTEM_ICONS", "0"};
    const struct {
        const char* language;
        float ppp;
        bool system_faces;
    } cases[] = {{"en", 1, false}, {"en", 1.25f, false}, {"de", 1, false}, {"de", 1.25f, false},
                 {"en", 1, true},  {"en", 1.25f, true},  {"de", 1, true},  {"de", 1.25f, true}};
    const struct {
        std::string_view page;
        app::WindowRequest request;
    } pages[] = {{"schedule", kSchedule}, {"files", kFiles}, {"limits", kLimits}};
    // Eight cases, three pages and two wake notes make 48 windows, each with a door and a harness
    // of its own. Failures are added without stopping, so one run lists each text that does not
    // fit.
    for (const auto& [language, ppp, system_faces] : cases) {
        const LanguageScope in(language);
        // The labels are translated while this case's language is in force, since they are
        // compared with the drawn text and also used to find the tabs.
        const std::string tabs[] = {std::string(i18n::translate("Schedule")),
                                    std::string(i18n::translate("Files in the queue"))};
        for (const auto& [page, request] : pages) {
            for (const char* wake_code : {"no-alarm", "needs-admin"}) {
                SCOPED_TRACE(std::string(language) + " " + std::to_string(ppp) +
                             (system_faces ? " system " : " ") + std::string(page) + " " + wake_code);
                WakeScope wake(wake_code);
                // Fonts are reset before each harness and once more after the loops, so the faces
                // picked for one case do not carry over into the next one or into another test.
                fonts::reset_fonts_for_tests();
                Harness h({.native_ppp = ppp, .gpu = false});
                testing::use_faces(h, system_faces);
                Window w;
                w.ask(request);
                w.open(h);
                if (page == "limits") {
                    // The caption in the query has to be the translated one, or the row would not
                    // be found in German.
                    h.click_node("list-item:" + std::string(i18n::translate("Download limits")));
                    w.settle(h);
                }
                for (const std::string& cut : testing::shortened_texts(h, Window::vp())) {
                    // The mark at the end of a shortened text takes three bytes, and without it
                    // the rest must be the beginning of a tab's label to be let through. A text
                    // cut to "Files in t" plus the mark passes, as "Files in the queue" starts
                    // with it; a cut button caption fails.
                    const std::string front = cut.substr(0, cut.size() - 3);
                    if (std::ranges::none_of(tabs,
                                             [&](const std::string& t) { return t.starts_with(front); }))
                        ADD_FAILURE() << "shortened: " << cut;
                }
                // The allowed box ends 8 pt before the window's right edge, at 651 - 8 = 643, so a
                // text that runs into that margin is reported too.
                for (const std::string& cut : testing::past_the_edge(
                         h, Window::vp(), {{0, 0}, {kSchedulerWidth - 8, kSchedulerHeight}}))
                    ADD_FAILURE() << "past the window: " << cut;
                for (const std::string& both : testing::overlapping_texts(h, Window::vp()))
                    ADD_FAILURE() << "over one another: " << both;
                // The limits page has no tabs, so there is nothing to measure on it.
                if (page != "limits") {
                    const std::string tab_queries[] = {"tab:" + tabs[0], "tab:" + tabs[1]};
                    for (const std::string& out :
                         testing::captions_outside_their_box(h, Window::vp(), tab_queries, 3))
                        ADD_FAILURE() << "past its tab: " << out;
                }
            }
        }
    }
    fonts::reset_fonts_for_tests();
}

TEST(SchedulerWindow, EditQueueBeyondTheLastShowsItsFilesAndTheTreeSaysQueues) {
    Harness h;
    Window w;
    // The queues are at places 0 to 2, so 7 is past the end.
    w.ask({app::WindowKind::Scheduler, 7, "files"});
    w.open(h);
    const std::string dump = w.dump(h);
    EXPECT_TRUE(has(dump, "Night")) << dump;
    // Night's name stands in the tree whichever queue is shown, but alpha.zip is one of Night's
    // files, so this line is what proves that Night's page is open.
    EXPECT_TRUE(has(dump, "alpha.zip")) << dump;
    EXPECT_TRUE(has(dump, "Queues")) << dump;
}

// A download that runs shows its time left on the Files page, as in the main list; one without a run none.
TEST(SchedulerWindow, TheFilesPageShowsARunningDownloadsTimeLeft) {
    Harness h;
    Window w;
    // Download 1 is alpha.zip, the first of Night's files. It needs both the status and the speed
    // below: 200000 - 155000 leaves 45000 bytes, which at 1000 a second take 45 seconds.
    w.door.state.edit(1, [](model::Item& item) {
        item.status = model::DownloadStatus::Downloading;
        item.size = 200000;
        item.downloaded = 155000;
    });
    w.door.figures[1].live.speed = 1000;  // 45 000 bytes left at 1000 a second
    w.ask(kFiles);
    w.open(h);
    const std::string dump = h.shape_dump(Window::vp());
    EXPECT_TRUE(has(dump, "\"45 sec\"")) << dump;
    std::size_t shown = 0;
    // Counts the drawn texts that end in "sec", going on one character after each hit. A second
    // one would mean that a file without a run also shows a time.
    for (std::size_t at = dump.find("sec\""); at != std::string::npos; at = dump.find("sec\"", at + 1))
        ++shown;
    EXPECT_EQ(shown, 1u) << dump;  // the stopped and the finished ones show none
}

// The download-limit page: what is typed in the "{mb}" box and what Close stores.
TEST(SchedulerWindow, LimitTextsAsTheyAreStored) {
    // Letters are dropped, so "12a3" is 123. Zero is raised to 1, an empty box is stored as 200,
    // and a seventh digit is not taken, so "1234567" is 123456.
    struct Case {
        std::string typed;
        std::uint32_t stored;
    } cases[] = {{"12a3", 123}, {"0", 1}, {"", 200}, {"1234567", 123456}};
    for (const Case& c : cases) {
        Harness h;
        Window w;
        w.open(h);
        // The "Download limits" row is the tree's last.
        h.click_node("list-item:Download limits");
        w.settle(h);
        // The row and the check box have the same caption, and only the role before the colon
        // tells them apart. The limit must be on for the snapshot to say limits_on.
        h.click_node("check-box:Download limits");
        w.settle(h);
        h.click_node("text-input:Download no more than MBytes");
        // Everything in the box is selected and erased first, so the stored number comes from the
        // typed text alone. In the empty case this leaves the box empty.
        h.key(Key::A, {.ctrl = true}).key(Key::Backspace).type(c.typed);
        w.settle(h);
        h.click_node("button:Close");
        w.settle(h);
        // Close does two things that are checked apart: the window goes away, and the edited copy
        // reaches the door as one Apply.
        EXPECT_FALSE(Window::is_open(h)) << c.typed;
        const auto applied = w.applied();
        ASSERT_EQ(applied.size(), 1u) << c.typed;
        EXPECT_TRUE(applied[0].limits_on) << c.typed;
        EXPECT_EQ(applied[0].limits_mb, c.stored) << c.typed;
    }
}

TEST(SchedulerWindow, TheOpenFilePickerFillsTheBoxAndCloseAppliesIt) {
    // The chooser stands in for the desktop's: it answers with the path in `answer`.
    kzo::testing::TempDir dir;
    const std::filesystem::path script = dir.path() / "chooser.sh", answer = dir.path() / "answer";
    // The name has a space in it, so the path must come through in one piece. No file is made
    // there, as the chooser only hands back a path.
    const std::filesystem::path chosen = dir.path() / "when done.sh";
    // The temporary stream is closed at the end of the statement, so the script is whole on disk
    // before it is made executable and run.
    std::ofstream(script) << "#!/bin/sh\ncat '" << answer.string() << "'\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    std::ofstream(answer) << chosen.string() << "\n";
    const kzo::testing::ScopedVariable offscreen{"KZO_OFFSCREEN", "1"};
    const kzo::testing::ScopedVariable chooser{"KZO_TEST_FILE_CHOOSER", script.string()};
    Harness h;
    Window w;
    w.ask(kSchedule);
    w.open(h);
    h.click_node("button:...");  // off while its box is unticked
    w.settle(h);
    EXPECT_FALSE(has(h.access_dump(Window::vp()), chosen.string()));
    h.click_node("check-box:Open the following file when done:");
    w.settle(h);
    h.click_node("button:...");
    // The chooser is a program of its own and answers at some later time, so the window is settled
    // again and again until the box shows the path.
    ASSERT_TRUE(kzo::testing::eventually([&] {
        w.settle(h);
        return has(h.access_dump(Window::vp()), "value=\"" + chosen.string() + "\"");
    })) << h.access_dump(Window::vp());
    h.click_node("button:Close");
    w.settle(h);
    const auto applied = w.applied();
    ASSERT_EQ(applied.size(), 1u);
    ASSERT_EQ(applied[0].queues.size(), 3u);
    // The path typed by the chooser lands in Night's schedule, place 2, without the line break
    // that ends the answer file.
    EXPECT_EQ(applied[0].queues[2].schedule.open_when_done, chosen.string());
}

TEST(SchedulerWindow, ClosingWithoutEditsSendsNothing) {
    Harness h;
    Window w;
    w.open(h);
    // Escape closes the window as Close does, but the copy is unchanged, so no Apply is sent.
    h.key(Key::Escape);
    w.settle(h);
    EXPECT_FALSE(Window::is_open(h));
    EXPECT_TRUE(w.door.scheduler_requests.empty());
}

TEST(SchedulerWindow, ANewQueueJoinsTheCopyAndReachesTheListOnlyOnApply) {
    Harness h;
    Window w;
    w.open(h);
    h.click_node("button:New queue");
    w.settle(h);
    const ViewportId names = dialog_window_id(kQueueNameId);
    const std::string prompt = h.access_dump(names);
    // There are three queues, so the proposed name counts the new one as the fourth.
    ASSERT_TRUE(has(prompt, "Queue # 4")) << prompt;
    h.click_node("button:Close");
    w.settle(h);
    EXPECT_TRUE(Window::is_open(h)) << "Close does nothing while the queue-name window is open";
    // Keys go to the window that has the focus, so the queue-name window needs it before the
    // typing.
    h.focus_window(names, true);
    // "night" differs from the fixture's "Night" only in case, which already counts as taken: OK
    // goes off and the reason is drawn.
    h.key(Key::A, {.ctrl = true}).key(Key::Backspace).type("night");
    w.settle(h);
    EXPECT_TRUE(has(h.access_dump(names), "button \"OK\" disabled")) << "a taken name, in another case";
    EXPECT_TRUE(has(h.shape_dump(names), "There is already a queue with this name"));
    // The blanks around the name are not kept: the snapshot below has "Morning".
    h.key(Key::A, {.ctrl = true}).key(Key::Backspace).type(" Morning ");
    w.settle(h);
    h.key(Key::Enter);
    w.settle(h);
    // OK adds the queue to the window's working copy only. The door has received nothing so far,
    // and its list still has three queues.
    EXPECT_TRUE(w.door.scheduler_requests.empty());
    EXPECT_EQ(w.door.state.queues().size(), 3u) << "the application's queues are untouched until Apply";
    h.click_node("button:Apply");
    w.settle(h);
    const auto applied = w.applied();
    ASSERT_EQ(applied.size(), 1u);
    ASSERT_EQ(applied[0].queues.size(), 4u);
    // The new queue comes after the others, at place 3.
    EXPECT_EQ(applied[0].queues[3].name, "Morning");
    EXPECT_EQ(w.door.state.queues().size(), 4u);
}

// The proposed name comes selected, so a name typed at once replaces it.
TEST(SchedulerWindow, ANameTypedAtOnceReplacesTheProposedOne) {
    Harness h;
    Window w;
    w.open(h);
    h.click_node("button:New queue");
    w.settle(h);
    const ViewportId names = dialog_window_id(kQueueNameId);
    h.focus_window(names, true);
    w.settle(h);
    // Here nothing is selected or erased by the test first. If the proposal were not already
    // selected, the typed text would join it and the value below would not be exactly "Night run".
    h.type("Night run");
    w.settle(h);
    const std::string dump = h.access_dump(names);
    EXPECT_TRUE(has(dump, "value=\"Night run\"")) << dump;
    h.key(Key::Enter);
    w.settle(h);
    h.click_node("button:Apply");
    w.settle(h);
    const auto applied = w.applied();
    ASSERT_EQ(applied.size(), 1u);
    ASSERT_EQ(applied[0].queues.size(), 4u);
    EXPECT_EQ(applied[0].queues[3].name, "Night run");
}

TEST(SchedulerWindow, DeletingAQueueAsksFirstAndStartNowAppliesItFirst) {
    Harness h;
    Window w;
    w.ask(kSchedule);
    w.open(h);
    // The key and the button are both used before the question is answered, yet one Yes takes away
    // one queue only: the snapshot has two of the three.
    h.key(Key::Delete);
    w.settle(h);
    h.click_node("button:Delete");
    w.settle(h);
    // The question's window is found by an id made from its title, so the title here must match
    // the one the Scheduler gives it.
    const ViewportId question = dialog_window_id(confirm_window_id("Delete queue"));
    ASSERT_TRUE(has(h.access_dump(question), "Night")) << h.access_dump(question);
    h.click_node("button:Yes");
    w.settle(h);
    // Yes changes the working copy alone. The door's list keeps three queues until Start now
    // applies the copy.
    EXPECT_EQ(w.door.state.queues().size(), 3u);
    h.click_node("button:Start now");
    w.settle(h);
    // Two requests in this order, Apply and then Start. Start carries a queue name, which has to
    // be looked up in the list that the Apply has already replaced.
    ASSERT_EQ(w.door.scheduler_requests.size(), 2u);
    EXPECT_EQ(w.applied().at(0).queues.size(), 2u);
    const auto* start = std::get_if<app::SchedulerRequest::Start>(&w.door.scheduler_requests[1].what);
    ASSERT_NE(start, nullptr);
    // With Night gone from place 2, the window shows the second built-in queue at place 1, and
    // that is the one started.
    EXPECT_EQ(start->queue, model::builtin_queue(true).name) << "the queue shown after the deletion";
}

TEST(SchedulerWindow, StopDoesNotApplyPendingEdits) {
    Harness h;
    Window w;
    // Night is marked as running before the window opens, so the first pass already sees a queue
    // that can be stopped.
    w.door.state.queue_running[2] = true;
    w.ask(kSchedule);
    w.open(h);
    // This tick is the pending edit: it changes the copy and must not travel with the Stop.
    h.click_node("check-box:Start download on Kivo Download Manager startup");
    w.settle(h);
    h.click_node("button:Stop");
    w.settle(h);
    // Exactly one request shows that no Apply came before the Stop. Start now would have sent two
    // here.
    ASSERT_EQ(w.door.scheduler_requests.size(), 1u);
    const auto* stop = std::get_if<app::SchedulerRequest::Stop>(&w.door.scheduler_requests[0].what);
    ASSERT_NE(stop, nullptr);
    EXPECT_EQ(stop->queue, "Night");
}

TEST(SchedulerWindow, FilesMoveDownAndRemoveReachTheQueueOnClose) {
    Harness h;
    Window w;
    w.ask(kFiles);
    w.open(h);
    h.click_node("list-item:alpha.zip");
    w.settle(h);
    h.click_node("button:Move down");
    w.settle(h);
    h.click_node("list-item:gamma.bin");
    w.settle(h);
    h.key(Key::Delete);
    w.settle(h);
    h.click_node("button:Close");
    w.settle(h);
    const auto applied = w.applied();
    ASSERT_EQ(applied.size(), 1u);
    // The ids start as 1, 2, 3. Moving alpha down gives 2, 1, 3, and removing gamma leaves 2, 1.
    // The Delete key on this page takes a file out of the queue and leaves the queue itself in
    // place.
    EXPECT_EQ(applied[0].queues[2].items, (Ids{2, 1}));
}

// One row of the typing table: `typed` goes into segment `segment` of the time `start`. Segments
// count hour 0, minute 1, second 2 and the AM or PM mark 3. A segment_after higher than `segment`
// means that the field moved on by itself.
struct TimeCase {
    std::string name;
    model::TimeOfDay start;
    std::size_t segment;
    std::string typed;
    bool clock24;
    model::TimeOfDay after;
    std::size_t segment_after;
};

class TimeTyping : public ::testing::TestWithParam<TimeCase> {};

TEST_P(TimeTyping, DigitsClampAndMoveOn) {
    const TimeCase& c = GetParam();
    model::TimeOfDay t = c.start;
    // The empty last part means that no digit has been typed yet, so the first digit starts a new
    // number instead of adding to an old one.
    SegmentFocus f{"start-at", c.segment, {}};
    // Characters go in one at a time and share the focus, which is how the second digit of "30" is
    // joined to the first.
    for (char ch : c.typed) type_time_digit(t, f, ch, c.clock24);
    EXPECT_EQ(t, c.after);
    EXPECT_EQ(f.segment, c.segment_after);
}

// Hour 30 is cut to 23 and minute 75 to 59, and both move on; a single 7 stays, as a second digit
// may follow. On a 12-hour clock the half of the day is kept: 12 typed over 15:00 gives 12:00,
// over 3:00 it gives 0:00. Typing "a" turns 15:00 into 3:00. Seconds are the last segment on a
// 24-hour clock, so the focus stays there. The case names become test names, so they must be
// unique and hold no blanks.
INSTANTIATE_TEST_SUITE_P(
    Table, TimeTyping,
    ::testing::Values(TimeCase{"Hour30Is23", {1, 0, 0}, 0, "30", true, {23, 0, 0}, 1},
                      TimeCase{"OneDigitWaits", {1, 0, 0}, 0, "7", true, {7, 0, 0}, 0},
                      TimeCase{"TwelvePmAfternoon", {15, 0, 0}, 0, "12", false, {12, 0, 0}, 1},
                      TimeCase{"TwelveAmMorning", {3, 0, 0}, 0, "12", false, {0, 0, 0}, 1},
                      TimeCase{"AmMark", {15, 0, 0}, 3, "a", false, {3, 0, 0}, 3},
                      TimeCase{"MinuteClamped", {0, 0, 0}, 1, "75", true, {0, 59, 0}, 2},
                      TimeCase{"SecondStaysLast24", {0, 0, 0}, 2, "42", true, {0, 0, 42}, 2}),
    [](const auto& param_info) { return param_info.param.name; });

TEST(DateField, MonthsYearsAndDaysNeverMakeAnInvalidDate) {
    // A day that the new month lacks is lowered to that month's last day, so 31 January goes to
    // the 28th, or to the 29th in a leap year.
    EXPECT_EQ(add_months({2025, 1, 31}, 1), (model::Date{2025, 2, 28}));
    EXPECT_EQ(add_months({2028, 1, 31}, 1), (model::Date{2028, 2, 29}));
    EXPECT_EQ(add_months({2025, 1, 15}, -1), (model::Date{2024, 12, 15}));
    EXPECT_EQ(add_months({9999, 12, 1}, 12), (model::Date{9999, 12, 1})) << "a year step stops at 9999";
    // A step before year 1 leaves the date as it is, like the step past 9999 above.
    EXPECT_EQ(add_months({1, 1, 1}, -1), (model::Date{1, 1, 1}));
    // Unlike add_months, with_year does not lower the day. It gives no date at all when the result
    // would not exist, and the caller has to handle that.
    EXPECT_EQ(with_year({2028, 2, 29}, 2027), std::nullopt);
    EXPECT_EQ(add_days({2024, 3, 1}, -1), (model::Date{2024, 2, 29}));
    model::Date d{2028, 2, 29};
    // In a date field segment 3 is the year and segment 2 the day.
    SegmentFocus f{"once-at", 3, {}};
    for (char c : std::string("2027")) type_date_digit(d, f, c);
    EXPECT_EQ(d, (model::Date{2028, 2, 29})) << "29 February 2027 does not exist: the date stays";
    model::Date april{2025, 4, 10};
    SegmentFocus day{"once-at", 2, {}};
    type_date_digit(april, day, '3');
    type_date_digit(april, day, '1');
    // The 3 is a valid day and is set at once. The 1 would make it 31, which April lacks, so it
    // changes nothing.
    EXPECT_EQ(april.day, 3u) << "31 April does not exist: the first digit's day stays";
}

TEST(Calendar, TheFirstCellFollowsTheFirstDayOfTheWeek) {
    struct Case {
        model::Date month;
        // Weekdays count from Sunday as 0, so 1 is Monday and 6 Saturday.
        std::uint8_t week_start;
        model::Date first;
    };
    // 1 March 2026 is a Sunday, 1 March 2027 a Monday, 1 May 2027 a Saturday.
    const std::vector<Case> cases{
        {{2026, 3, 1}, 0, {2026, 3, 1}},  {{2026, 3, 1}, 1, {2026, 2, 23}}, {{2026, 3, 1}, 6, {2026, 2, 28}},
        {{2027, 3, 1}, 1, {2027, 3, 1}},  {{2027, 3, 1}, 0, {2027, 2, 28}}, {{2027, 5, 1}, 6, {2027, 5, 1}},
        {{2027, 5, 1}, 1, {2027, 4, 26}}, {{2027, 5, 1}, 0, {2027, 4, 25}},
    };
    // The first cell is the last `week_start` day on or before the first of the month. Saturday 1
    // May 2027 with weeks from Monday goes back (6 - 1) = 5 days to 26 April, and from Sunday 6
    // days to 25 April. When the first falls on that weekday itself, it is the first cell.
    for (const Case& c : cases)
        EXPECT_EQ(calendar_first_cell(c.month, c.week_start), c.first)
            << c.month.year << "-" << c.month.month << " from weekday " << int(c.week_start);
}

// The Night queue's Schedule page with its start by the clock once on 14 May 2027, the week starting on
// `week_start`, and its calendar opened.
void open_calendar(Harness& h, Window& w, std::uint8_t week_start) {
    model::Regional regional;
    regional.custom = true;
    regional.order = model::DateOrder::Dmy;
    regional.week_start = week_start;
    // The settings change before the window opens, so the calendar is drawn with this first day of
    // the week from its first pass.
    w.door.change_settings([&](model::Settings& s) { s.regional = regional; });
    w.ask(kSchedule);
    w.open(h);
    h.click_node("check-box:Start download at");
    w.settle(h);
    h.click_node("button:Show the calendar");
    w.settle(h);
}

// The day buttons of the open calendar, in grid order.
std::vector<std::string> calendar_days(const std::string& dump) {
    std::vector<std::string> days;
    // The days follow the ">" button in the dump, so the search starts there. With no calendar
    // open that button is missing and the list comes back empty.
    std::size_t at = dump.find("button \">\"");
    while (at != std::string::npos) {
        const std::size_t open = dump.find("button \"", at + 1);
        if (open == std::string::npos) break;
        // Eight is the length of the word button with its blank and opening quote, so the name
        // runs from open + 8 to the next quote.
        const std::size_t end = dump.find('"', open + 8);
        const std::string name = dump.substr(open + 8, end - open - 8);
        // The first button whose name is not a plain number ends the grid, which keeps the
        // window's other buttons out of the list.
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) break;
        days.push_back(name);
        at = end;
    }
    return days;
}

// Why the wake timer was refused is worded as the page draws: a language switch while it shows follows, for
// each refusal the system can give.
TEST(SchedulerWindow, AWakeRefusalFollowsAChangeOfLanguage) {
    struct Case {
        platform::WakeRefusal refusal;
        std::string english, german;
    } cases[] = {
        {{platform::WakeStep::Create, EPERM},
         "timerfd_create failed (1)",
         "timerfd_create ist fehlgeschlagen (1)"},
        {{platform::WakeStep::Set, EINVAL},
         "timerfd_settime failed (Invalid argument)",
         "timerfd_settime ist fehlgeschlagen (Invalid argument)"},
        {{platform::WakeStep::Gone, 0},
         "the wake timer's thread is gone",
         "der Thread des Wecktimers ist nicht mehr da"},
    };
    // The wake check itself is forced to say yes, so the note on the page comes from the door's
    // wake_error and not from the check.
    WakeScope wake("allowed");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.english);
        Harness h({.gpu = false});
        Window w;
        w.door.wake_error = c.refusal;
        w.ask(kSchedule);
        w.open(h);
        h.click_node("check-box:Start download at");
        w.settle(h);
        h.click_node("check-box:Wake the computer to run this queue");
        w.settle(h);
        // The note is drawn text, no node of the access tree.
        const auto drawn = [&] { return h.shape_dump(Window::vp()); };
        EXPECT_TRUE(has(drawn(), c.english)) << drawn();
        {
            // The language holds only inside this block. The window stays open across the change,
            // and one settle must be enough to redraw the note in German.
            LanguageScope german("de");
            w.settle(h);
            EXPECT_TRUE(has(drawn(), c.german)) << drawn();
        }
        // The block has ended and the first language is back, but the note changes only with
        // another pass.
        w.settle(h);
        EXPECT_TRUE(has(drawn(), c.english)) << drawn();
    }
}

TEST(SchedulerWindow, TheCalendarStartsItsWeeksOnTheRegionalFirstDay) {
    // 1 May 2027 is a Saturday, so weeks from Monday begin on 26 April, from Sunday on 25 April
    // and from Saturday on 1 May itself.
    for (const auto& [week_start, first] :
         std::vector<std::pair<std::uint8_t, std::string>>{{1, "26"}, {0, "25"}, {6, "1"}}) {
        Harness h({.gpu = false});
        Window w;
        open_calendar(h, w, week_start);
        const std::string dump = w.dump(h);
        const std::vector<std::string> days = calendar_days(dump);
        // The grid has six weeks of seven days, 42 cells, whatever day the month begins on. The
        // size is asserted first because front needs a list that is not empty.
        ASSERT_EQ(days.size(), 42u) << dump;
        EXPECT_EQ(days.front(), first) << int(week_start);
        EXPECT_TRUE(has(dump, "link \"Today: ")) << dump;
    }
    // A settings swap while the calendar is open: the next pass starts the weeks on the new first day.
    Harness h({.gpu = false});
    Window w;
    open_calendar(h, w, 1);
    ASSERT_EQ(calendar_days(w.dump(h)).front(), "26");
    // Only the first day of the week changes, and the regional choice made by open_calendar stays
    // in force. The calendar is not closed or opened again.
    w.door.change_settings([](model::Settings& s) { s.regional.week_start = 0; });
    w.settle(h);
    const std::vector<std::string> days = calendar_days(w.dump(h));
    ASSERT_EQ(days.size(), 42u) << w.dump(h);
    EXPECT_EQ(days.front(), "25");
}

TEST(SchedulerWindow, TheCalendarPicksByKeysAndByClickAndClosesOnEscape) {
    struct Case {
        std::string name;
        std::function<void(Harness&)> act;
        std::optional<model::Date> picked;  // none: closed without a pick
    };
    // The calendar starts on Night's date, 14 May 2027. PageDown goes one month on, to 14 June.
    // Right and Down add one day and one week, 14 + 1 + 7 = 22. The grid runs from 26 April to 6
    // June, so 20 is on it once and the click can mean only 20 May.
    const std::vector<Case> cases{
        {"PageDownThenEnter", [](Harness& h) { h.key(Key::PageDown).key(Key::Enter); },
         model::Date{2027, 6, 14}},
        {"RightDownEnter", [](Harness& h) { h.key(Key::Right).key(Key::Down).key(Key::Enter); },
         model::Date{2027, 5, 22}},
        {"ClickOnADay", [](Harness& h) { h.click_node("button:20"); }, model::Date{2027, 5, 20}},
        {"Escape", [](Harness& h) { h.key(Key::Escape); }, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h({.gpu = false});
        Window w;
        open_calendar(h, w, 1);
        c.act(h);
        w.settle(h);
        const std::string dump = w.dump(h);
        // The "Today" link is part of the open calendar, so its absence shows that the calendar
        // has closed.
        EXPECT_FALSE(has(dump, "link \"Today: ")) << "the calendar closed\n" << dump;
        EXPECT_TRUE(Window::is_open(h)) << "Escape closes the calendar, not the window";
        h.click_node("button:Apply");
        w.settle(h);
        const std::vector<app::SchedulerSnapshot> applied = w.applied();
        // Escape too leads to one Apply, because ticking the start box in open_calendar was
        // already an edit.
        ASSERT_EQ(applied.size(), 1u);
        const model::Queue& night = applied[0].queues[2];
        // Without a pick the queue must keep the date the fixture gave it.
        EXPECT_EQ(night.schedule.once, c.picked.value_or(model::Date{2027, 5, 14}));
    }
}

// A painted text's left edge in device pixels, from its shape line ("text px(x,y) "...""); -1 when none.
float text_left(const std::string& dump, std::string_view text) {
    // The quotes are part of the search, so "14" matches only a text that is exactly 14 and not
    // one that contains it.
    const auto at = dump.find("\"" + std::string(text) + "\"");
    if (at == std::string::npos) return -1;
    // The position stands before the text on the same line, so the search goes backwards from the
    // text. Three characters skip "px(", and the number is read up to the comma.
    const auto open = dump.rfind("px(", at);
    return open == std::string::npos ? -1 : std::stof(dump.substr(open + 3));
}

// The "Once at" date keeps its left-to-right order in every language and stands in its own field: beside
// its radio's caption on the side the layout reads towards (left of it when mirrored).
TEST(SchedulerWindow, TheOnceAtDateStandsInItsFieldInEveryDirection) {
    for (const std::string_view code : {"en", "he", "ar"}) {
        SCOPED_TRACE(code);
        const kit_testing::LanguageScope language(code);
        Harness h({.gpu = false});
        Window w;
        w.ask(kSchedule);
        w.open(h);
        // The box is found by its translated caption, as the access tree is in the language being
        // tested.
        h.click_node("check-box:" + std::string(i18n::translate("Start download at")));
        w.settle(h);
        const std::string dump = h.shape_dump(Window::vp());
        // Both are left edges: `year` of the 2027, and `month` of the 14, which is the day in 14
        // May 2027.
        const float year = text_left(dump, "2027"), month = text_left(dump, "14");
        const float caption = text_left(dump, i18n::translate("Once at"));
        ASSERT_GE(year, 0) << dump;
        ASSERT_GE(caption, 0) << dump;
        // In English the field is to the right of its caption. Hebrew and Arabic mirror the page,
        // so there the date has the smaller x, while its own parts keep their order in the check
        // below.
        if (code == "en") {
            EXPECT_GT(year, caption);
        } else {
            EXPECT_LT(year, caption) << dump;
        }
        EXPECT_LT(month, year) << "the day comes before the year, left to right";
    }
}

// The arrow keys move between "Once at" and "Daily", as in every group of radio buttons; Apply keeps what
// they chose.
TEST(SchedulerWindow, ArrowKeysMoveBetweenOnceAtAndDaily) {
    // `once` says whether the queue still has a date after the keys: Daily leaves it without one.
    // With two radio buttons, Down or Right goes to Daily, and Up after Down comes back to "Once
    // at".
    struct Case {
        std::vector<Key> keys;
        bool once;
    } cases[] = {{{Key::Down}, false}, {{Key::Right}, false}, {{Key::Down, Key::Up}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys.size());
        Harness h({.gpu = false});
        Window w;
        w.ask(kSchedule);
        w.open(h);
        h.click_node("check-box:Start download at");
        w.settle(h);
        // The click gives the radio button the focus, so the arrow keys act on the group and not
        // on another part of the page.
        h.click_node("radio-button:Once at");
        w.settle(h);
        for (const Key k : c.keys) {
            h.key(k);
            // Each key gets its own passes, so that the Up starts from the button the Down has
            // chosen.
            w.settle(h);
        }
        h.click_node("button:Apply");
        w.settle(h);
        const std::vector<app::SchedulerSnapshot> applied = w.applied();
        ASSERT_EQ(applied.size(), 1u);
        EXPECT_EQ(applied[0].queues[2].schedule.once.has_value(), c.once);
    }
}

// The first of the two kinds of queue ends before the second one's circle, also in German at the largest text
// size.
TEST(SchedulerWindow, TheOneTimeRadioEndsBeforeThePeriodicOne) {
    for (const std::uint16_t percent : {std::uint16_t{100}, std::uint16_t{150}}) {
        SCOPED_TRACE(percent);
        const kit_testing::LanguageScope language("de");
        // The text size is set before the window is made, so that its whole layout uses it.
        set_text_size_percent(percent);
        Harness h({.gpu = false});
        Window w;
        w.ask(kSchedule);
        w.open(h);
        const AccessNode* once = h.ctx().access().query(
            Window::vp(), "radio-button:" + std::string(i18n::translate("One-time downloading")));
        const AccessNode* periodic = h.ctx().access().query(
            Window::vp(), "radio-button:" + std::string(i18n::translate("Periodic synchronization")));
        // The size is put back before the asserts, because a failed ASSERT leaves the test at once
        // and would keep 150 percent for the tests after it. No pass runs in between, so the two
        // nodes still hold the bounds of the large text.
        set_text_size_percent(100);
        ASSERT_NE(once, nullptr) << w.dump(h);
        ASSERT_NE(periodic, nullptr) << w.dump(h);
        // The two may touch but not overlap, as the end of the first may equal the start of the
        // second.
        EXPECT_LE(once->bounds.max.x, periodic->bounds.min.x) << w.dump(h);
    }
}

}  // namespace
}  // namespace kzo::window
