// The tray panel's rows and buttons: a video run shows "Stop and save" (or "Resume" when it does not run),
// the first buttons of every row grow to the widest caption, and the status line carries the time left.

#include "app/window/main/tray/tray_panel.hpp"

#include <gtest/gtest.h>

#include "app/core/commands/tests/command_fixture.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/main/main_window.hpp"
#include "app/window/tests/fake_window_model.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "app/windowed/tests/real_core.hpp"
#include "testing/environment.hpp"
#include "ui/testing/golden.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::window {
namespace {

using app::testing::CommandCore;
using S = model::DownloadStatus;
using Kind = TrayPanelAction::Kind;

// A video run as the panel sees it: its stop code, its outcome and the progress it reports.
class FakeVideoRun final : public app::OtherRun {
  public:
    FakeVideoRun(std::uint8_t code, bool outcome) : state_{code, outcome, std::nullopt} {}
    void stop() override {}
    // Stays false so that the core keeps counting the run as going on, even after stop(), which
    // does nothing here.
    bool ended() const override { return false; }
    std::optional<engine::Snapshot> run_snapshot() const override { return snapshot; }
    std::optional<app::VideoStopState> video_stop_state() const override { return state_; }
    // Left empty, the run reports no progress. A test that needs a speed or a time left fills it
    // in before handing the run over.
    std::optional<engine::Snapshot> snapshot;

  private:
    app::VideoStopState state_;
};

// Puts the run straight into the core's task table, so no real transfer starts. A second call with
// the same id replaces the earlier run, which is how a test changes a video's state halfway.
void run_video(CommandCore& c, std::uint64_t id, std::shared_ptr<FakeVideoRun> run) {
    app::RunningTask task;
    task.other = std::move(run);
    c.core->jobs.tasks[id] = std::move(task);
}

// One row of the button table: the three facts the button depends on, then what it must show and
// do.
struct FirstButtonCase {
    std::uint8_t kind;
    bool running;
    S status;
    std::string_view caption;
    bool enabled;
    // Empty exactly where the button is disabled: there is nothing for a click to carry out.
    std::optional<Kind> action;
};

TEST(TrayPanelButtons, FirstButtonFollowsTheRunAndItsState) {
    // Kinds 0, 1 and 7 carry the "Stop and save" caption while running, but it can be pressed for
    // kind 0 alone. Kind 2 is the plain download. The status counts as well as the running flag: a
    // kind 0 row that is flagged running but Queued offers Resume. A plain download that is Queued
    // or Complete keeps a disabled Pause.
    const FirstButtonCase cases[] = {
        {0, true, S::Downloading, "Stop and save", true, Kind::Pause},
        // Not running: "Stop and save" would resume it, so it says so.
        {0, false, S::Stopped, "Resume", true, Kind::Resume},
        {0, true, S::Queued, "Resume", true, Kind::Resume},
        {1, true, S::Downloading, "Stop and save", false, std::nullopt},
        {7, true, S::Downloading, "Stop and save", false, std::nullopt},
        {2, true, S::Downloading, "Pause", true, Kind::Pause},
        {2, false, S::Stopped, "Resume", true, Kind::Resume},
        {2, false, S::Error, "Resume", true, Kind::Resume},
        {2, false, S::Queued, "Pause", false, std::nullopt},
        {2, false, S::Complete, "Pause", false, std::nullopt},
    };
    for (const FirstButtonCase& c : cases) {
        TrayPanelRow row;
        row.first_kind = c.kind;
        row.running = c.running;
        row.status = c.status;
        const TrayFirstButton b = tray_first_button(row);
        // Names the kind, running flag and status in a failure, since the expectations are the
        // same lines for each case.
        SCOPED_TRACE(::testing::Message() << int(c.kind) << " " << c.running << " " << int(c.status));
        EXPECT_EQ(b.caption, c.caption);
        EXPECT_EQ(b.enabled, c.enabled);
        EXPECT_EQ(b.action, c.action);
    }
}

TEST(TrayPanelRows, AVideoRunAsksForStopAndSaveAndTheLineHasTheTimeLeft) {
    CommandCore c;
    const model::Item& video = c.add(1, S::Downloading, "talk.mp4");
    c.core->edit(video.id, [&](model::Item& held) {
        held.size = 10'000'000;
        held.downloaded = 4'000'000;
    });
    auto run = std::make_shared<FakeVideoRun>(0, false);
    run->snapshot = engine::Snapshot{};
    run->snapshot->speed = 100'000;
    run->snapshot->size = 10'000'000;
    run->snapshot->bytes_done = 4'000'000;
    run_video(c, 1, run);
    c.add(2, S::Downloading, "plain.iso");
    c.run(2);
    c.add(3, S::Complete, "done.zip");
    // The second argument lists the downloads kept from a pause. Download 3 is in it but Complete,
    // so two rows remain of three downloads.
    const std::vector<TrayPanelRow> rows = tray_panel_rows(CoreWindowModel(*c.core), {3});
    ASSERT_EQ(rows.size(), 2u) << "a finished download kept from a pause is no longer listed";
    EXPECT_EQ(rows[0].first_kind, 0);
    EXPECT_TRUE(rows[0].may_stop_and_save);
    // The middle dot separates the parts of the status line, so finding it shows that the line has
    // more than one.
    EXPECT_NE(rows[0].status_line.find(" \u00b7 "), std::string::npos) << rows[0].status_line;
    // 6 MB left at 100 kB/s: a minute.
    EXPECT_NE(rows[0].status_line.find("1 min 0 sec"), std::string::npos) << rows[0].status_line;
    EXPECT_EQ(rows[1].first_kind, 2);
    EXPECT_FALSE(rows[1].may_stop_and_save);
    // A video run with its outcome already known asks nothing more.
    run_video(c, 1, std::make_shared<FakeVideoRun>(2, true));
    // Here the stop code is 2 and the outcome is known. The run replaced the first one under id 1,
    // so the same row is read again with new state.
    EXPECT_FALSE(tray_panel_rows(CoreWindowModel(*c.core), {})[0].may_stop_and_save);
}

TEST(TrayPanelButtons, FirstButtonsGrowToTheWidestCaption) {
    testing::Harness h({.gpu = false});
    TrayPanelRow plain;
    // A default row needs no more than the default columns, so this is the baseline that the wide
    // layout is compared with.
    const TrayButtonColumns english = tray_button_columns(h.ctx(), {plain});
    EXPECT_EQ(english, TrayButtonColumns{}) << "English captions keep the default slots";
    TrayPanelRow video;
    video.first_kind = 0;
    video.may_stop_and_save = true;
    // The columns are worked out from the whole list, so one video row widens the first button of
    // the plain row too and the buttons stay aligned.
    const TrayButtonColumns wide = tray_button_columns(h.ctx(), {plain, video});
    EXPECT_GT(wide.first_width, 73) << "\"Stop and save\" needs more than 73 points";
    // The right edge is fixed at 289 and the width is taken from the left: 73 wide starts at 216.
    // A left edge of at least 190 therefore caps the width at 99, and the second button stays at
    // 295, 6 points further on.
    EXPECT_EQ(wide.first_left + wide.first_width, 289) << "it grows to the left";
    EXPECT_GE(wide.first_left, 190);
    EXPECT_EQ(wide.second_left, 295);
}

TEST(TrayPanelWindow, ShowsStopAndSaveWithTheIconsAndCarriesItOut) {
    CommandCore c;
    c.add(1, S::Downloading, "talk.mp4");
    run_video(c, 1, std::make_shared<FakeVideoRun>(0, false));
    c.add(2, S::Downloading, "plain.iso");
    c.run(2);
    MainWindow window;
    // The panel is open while this optional holds a value, and it also carries the list of kept
    // downloads. It lives in the window, so it lasts from frame to frame.
    window.frame.tray.panel.emplace();
    testing::Harness h({.gpu = false});
    const auto frame = [&](Ui& root) {
        // The door is built anew in each frame over the same core. Nothing may be remembered in it
        // between frames.
        CoreWindowModel door(*c.core);
        show_tray_panel(door, window, root);
    };
    h.run_until_idle(frame);
    // The captions are looked up in the accessibility tree and the file name in the painted
    // shapes, so both outputs of the panel are covered.
    const std::string dump = h.access_dump(tray_panel_id());
    EXPECT_NE(dump.find("button \"Stop and save\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("button \"Pause\""), std::string::npos) << dump;
    const std::string shapes = h.shape_dump(tray_panel_id());
    EXPECT_NE(shapes.find("talk.mp4"), std::string::npos);
    h.click_node("button:Stop and save");
    // The click takes effect in the frames run after it, so the checks must wait for them.
    h.run_until_idle(frame);
    ASSERT_TRUE(window.frame.tray.panel);
    // Without its id in the kept list a stopped download would vanish from the panel, and the user
    // could not resume it there.
    EXPECT_EQ(window.frame.tray.panel->kept, (std::vector<std::uint64_t>{1})) << "kept listed as paused";
}

// A video run that may stop and save, a running download, one paused from the panel.
void panel_look(float ppp, std::string_view name) {
    // Set for this scope alone, so that the recorded pictures do not depend on the icons of the
    // machine that runs the test.
    kzo::testing::ScopedVariable system_icons{"KZO_SYSTEM_ICONS", "0"};
    CommandCore c;
    const model::Item& video = c.add(1, S::Downloading, "conference-talk.mp4");
    c.core->edit(video.id, [&](model::Item& held) {
        held.size = 50'000'000;
        held.downloaded = 20'000'000;
    });
    run_video(c, 1, std::make_shared<FakeVideoRun>(0, false));
    const model::Item& plain = c.add(2, S::Downloading, "debian-12.iso");
    c.core->edit(plain.id, [&](model::Item& held) {
        held.size = 600'000'000;
        held.downloaded = 150'000'000;
    });
    c.run(2);
    const model::Item& paused = c.add(3, S::Stopped, "notes.pdf");
    c.core->edit(paused.id, [&](model::Item& held) {
        held.size = 1'000'000;
        held.downloaded = 250'000;
    });
    MainWindow window;
    window.frame.tray.panel.emplace();
    // Download 3 is Stopped and has no run, so being kept is what gets it a row.
    window.frame.tray.panel->kept = {3};
    testing::Harness h({.native_ppp = ppp, .gpu = false});
    const auto frame = [&](Ui& root) {
        CoreWindowModel door(*c.core);
        show_tray_panel(door, window, root);
    };
    // Images may become ready after the frame that asked for them, so frames and waits alternate,
    // four rounds at most. The frame after the loop paints what arrived last; without it the
    // recorded shapes could vary from run to run.
    for (int i = 0; i < 4; ++i) {
        h.run_until_idle(frame);
        if (!h.ctx().images().wait_idle(std::chrono::seconds(5))) break;
    }
    h.run_until_idle(frame);
    // Two scales are told apart: 1 and anything else, which is named 1.25. At 1.25 the shapes are
    // compared with "main/tray_panel_rows_ppp1.25.txt". A third scale would need its own suffix,
    // or it would share that file.
    const std::string base = std::string("main/") + std::string(name) + (ppp == 1 ? "_ppp1" : "_ppp1.25");
    testing::expect_golden_text(h.access_dump(tray_panel_id()), base + "_access.txt");
    testing::expect_golden_text(h.shape_dump(tray_panel_id()), base + ".txt");
}

// The top of the painted text `text` in a shape dump ("text px(x,y) "..."").
std::optional<float> text_top(const std::string& shapes, std::string_view text) {
    // The quotes make this match a whole painted text, not a part of one, so callers pass the
    // complete string. A text that was not painted gives nullopt.
    const auto at = shapes.find("\"" + std::string(text) + "\"");
    if (at == std::string::npos) return std::nullopt;
    // The position stands before the text, so the search goes back to the nearest "text px(" and
    // reads from the comma to the parenthesis. For text px(12,7.5) "Pause" the result is 7.5.
    const auto open = shapes.rfind("text px(", at);
    const auto comma = shapes.find(',', open);
    return std::stof(shapes.substr(comma + 1, shapes.find(')', comma) - comma - 1));
}

// Each text stands on its baseline: the header inside the panel's top edge, a row's name inside its row, the
// status line under the progress bar, the note under the header's line.
TEST(TrayPanelWindow, EveryTextSitsOnItsLineInsideThePanel) {
    CommandCore c;
    const model::Item& item = c.add(1, S::Downloading, "plain.iso");
    c.core->edit(item.id, [&](model::Item& held) {
        held.size = 1'000'000;
        held.downloaded = 250'000;
    });
    c.run(1);
    MainWindow window;
    window.frame.tray.panel.emplace();
    testing::Harness h({.gpu = false});
    const auto frame = [&](Ui& root) {
        CoreWindowModel door(*c.core);
        show_tray_panel(door, window, root);
    };
    h.run_until_idle(frame);
    std::string shapes = h.shape_dump(tray_panel_id());
    const auto header = text_top(shapes, "Downloads in progress");
    ASSERT_TRUE(header) << shapes;
    EXPECT_GE(*header, 4) << "the header's letters clear the panel's top edge\n" << shapes;
    EXPECT_LE(*header, 12) << shapes;
    // The name is painted between two invisible Unicode isolate marks, which keep a right-to-left
    // name from reordering the text around it. text_top() compares whole texts, so they belong in
    // the search.
    const auto name = text_top(shapes, "\u2068plain.iso\u2069");
    ASSERT_TRUE(name) << shapes;
    // The first row starts at 32, right under the header. The bar below is expected at 56 for the
    // same reason: 32 + 24.
    EXPECT_GE(*name, 32 + 2) << "inside its row, under the header's line\n" << shapes;
    // The progress bar runs from the row's top + 24 to + 38.
    EXPECT_NE(shapes.find("rect px(12,56)-("), std::string::npos) << shapes;
    // The sizes are shown in units of 1024 bytes: 250,000 / 1024 = 244.14 and 1,000,000 / 1024 =
    // 976.56. What follows on the line is left open here.
    const auto line = shapes.find("\"244.14 KB of 976.56 KB");
    ASSERT_NE(line, std::string::npos) << shapes;
    // Cuts out the full status text up to its closing quote, because text_top() would not find it
    // by its beginning.
    const auto status = text_top(shapes, shapes.substr(line + 1, shapes.find('"', line + 1) - line - 1));
    ASSERT_TRUE(status);
    // The bar ends at 32 + 38 = 70, so a smaller value would mean text painted over it.
    EXPECT_GE(*status, 32 + 38) << "the status line stays under the progress bar\n" << shapes;
    // Nothing running: the note line.
    CommandCore none;
    MainWindow empty;
    empty.frame.tray.panel.emplace();
    // A new harness and an empty core, so that nothing from the panel above can linger in the
    // shapes.
    testing::Harness h2({.gpu = false});
    h2.run_until_idle([&](Ui& root) {
        CoreWindowModel door(*none.core);
        show_tray_panel(door, empty, root);
    });
    shapes = h2.shape_dump(tray_panel_id());
    const auto note = text_top(shapes, "No downloads are running");
    ASSERT_TRUE(note) << shapes;
    EXPECT_GE(*note, 32 + 2) << shapes;
}

TEST(TrayPanelWindow, RowsAtOnePixelPerPoint) {
    panel_look(1, "tray_panel_rows");
}
TEST(TrayPanelWindow, RowsAtOneAndAQuarter) {
    // A fractional scale puts edges between pixels, where rounding can shift text and lines that
    // look right at 1.
    panel_look(1.25f, "tray_panel_rows");
}

}  // namespace
}  // namespace kzo::window

namespace kzo::window {
namespace {

// The panel's row buttons reach the core only through the window's door.
TEST(TrayPanelWindow, ARowsPauseAndCancelGoThroughTheDoor) {
    // The fake door records requests instead of acting on them, so the test sees exactly what the
    // panel asked for.
    testing::FakeWindowModel door;
    door.add(1, S::Downloading, "plain.iso");
    // These figures mark download 1 as running. Download 2 is Complete and has none, so there is
    // one row, and "Pause" and "Cancel" each name a single button.
    door.figures[1] = RunningFigures{};
    door.add(2, S::Complete, "done.zip");
    MainWindow window;
    window.frame.tray.panel.emplace();
    testing::Harness h({.gpu = false});
    const auto frame = [&](Ui& root) { show_tray_panel(door, window, root); };
    h.run_until_idle(frame);
    h.click_node("button:Pause");
    h.run_until_idle(frame);
    ASSERT_EQ(door.ran.size(), 1u);
    // Pausing from the panel is a Stop command aimed at the row's own download, not at whatever
    // the main window has selected.
    EXPECT_EQ(door.ran[0].command.kind, app::CommandKind::Stop);
    EXPECT_EQ(door.ran[0].target, std::optional<std::uint64_t>(1));
    h.click_node("button:Cancel");
    h.run_until_idle(frame);
    // The row is still there after Pause, and cancelling goes through a separate call of the door
    // that takes the download's id.
    EXPECT_EQ(door.cancelled, (std::vector<std::uint64_t>{1}));
    h.click_node("button:Open Kivo Download Manager");
    h.run_until_idle(frame);
    EXPECT_EQ(door.shown, 1) << "the main window counts as shown again";
}

}  // namespace
}  // namespace kzo::window
