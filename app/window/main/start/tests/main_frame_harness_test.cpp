// The main window's frame over a real application object in the harness: the face's requests (show, exit,
// windows not built yet, notices), the close box with and without the tray, and the zoom kept in the
// settings; an idle window over a long finished list asks for no pass at all.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "app/core/tests/core_fixture.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/door/window_face.hpp"
#include "app/window/frames/open_windows.hpp"
#include "app/window/main/frame_hooks.hpp"
#include "app/window/main/main_frame.hpp"
#include "app/window/main/renderer_choice.hpp"
#include "app/window/main/tests/core_door.hpp"
#include "app/window/main/tray/tray_panel.hpp"
#include "app/window/main/window_commands.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "platform/runtime/log.hpp"
#include "testing/temp_dir.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::window {
namespace {

class MainFrame : public ::testing::Test {
  protected:
    void SetUp() override {
        core.attach_face(face);
        window.face = face.get();
    }
    std::function<void(Ui&)> frame() {
        return [this](Ui& root) { testing::frame_on_core(core, window, root); };
    }

    testing::RealCore core{app::testing::empty_store(), app::testing::CoreFace::Attached};
    std::shared_ptr<WindowFace> face = std::make_shared<WindowFace>();
    MainWindow window;
};

TEST_F(MainFrame, ExitRequestEndsTheRunAndOtherWindowsWait) {
    testing::Harness h({.gpu = false});
    face->attach(h.ctx().handle());
    h.run(frame());
    // Windows this build has no window for (the link grabber has one now).
    face->request_window({app::WindowKind::ExistingFiles});
    face->request_window({app::WindowKind::ExistingFiles});
    face->request_window({app::WindowKind::Rss, 3});
    h.run_until_idle(frame());
    EXPECT_EQ(window.frame.windows.waiting,
              (std::vector<app::WindowRequest>{{app::WindowKind::ExistingFiles}, {app::WindowKind::Rss, 3}}));
    EXPECT_FALSE(core.exit_requested());
    face->request_window({app::WindowKind::Exit});
    h.run_until_idle(frame());
    EXPECT_TRUE(core.exit_requested());
    EXPECT_TRUE(window.frame.quitting);
    face->detach();
}

// Open (a double click, Enter, the menus' Open) on a download that has not finished shows its progress
// window, once however often it is asked; a finished one opens its file and gets none.
TEST_F(MainFrame, OpenShowsAnUnfinishedDownloadsProgressWindowOnce) {
    std::vector<model::Item> items;
    for (const auto& [id, status] :
         {std::pair{1, model::DownloadStatus::Stopped}, std::pair{2, model::DownloadStatus::Complete}}) {
        model::Item item;
        item.id = static_cast<std::uint64_t>(id);
        item.file_name = "file-" + std::to_string(id) + ".bin";
        item.url = "http://127.0.0.1:9/" + item.file_name;
        item.dest = "/tmp/kzo-open/" + item.file_name;
        item.status = status;
        items.push_back(std::move(item));
    }
    core.replace_items(std::move(items), 3);
    testing::Harness h{{.gpu = false}};
    // The face's requests wake the window, as they do in the program.
    face->attach(h.ctx().handle());
    const auto open = [&](std::uint64_t id) {
        h.run([&](Ui& root) {
            testing::frame_on_core(core, window, root);
            auto door = core.door();
            run_window_command(door, window, app::Command::plain(app::CommandKind::Open), id);
        });
        h.run_until_idle(frame());
    };
    const auto states = [&] {
        std::vector<std::uint64_t> ids;
        for (const app::ProgressWindowState& w : core.progress_windows()) ids.push_back(w.id);
        return ids;
    };
    open(2);
    EXPECT_TRUE(states().empty()) << "a finished download has no progress window";
    open(1);
    EXPECT_EQ(states(), std::vector<std::uint64_t>{1});
    open(1);
    EXPECT_EQ(states(), std::vector<std::uint64_t>{1});
    face->detach();
}

TEST_F(MainFrame, APostedNoticeOpensTheNoticeWindow) {
    testing::Harness h({.gpu = false});
    face->attach(h.ctx().handle());
    h.run(frame());
    face->post_notice({"Kivo Download Manager", "The list could not be saved."});
    h.run_until_idle(frame());
    const auto open = h.open_windows();
    EXPECT_NE(std::ranges::find(open, dialog_window_id("notice")), open.end());
    EXPECT_TRUE(previous_open_windows().contains("notice"));
    face->detach();
}

TEST_F(MainFrame, CloseBoxHidesToTheTray) {
    testing::Harness h({.gpu = false});
    face->attach(h.ctx().handle());
    h.run(frame());
    window.frame.tray_icon_shown = true;
    h.close_window(Context::root());
    h.run(frame());
    EXPECT_FALSE(core.exit_requested()) << "closed to the tray";
    EXPECT_TRUE(window.frame.hidden);
    // Show main window brings it back, as a second start does.
    testing::run_on_core(core, window, app::Command::plain(app::CommandKind::ShowMain));
    h.run(frame());
    EXPECT_FALSE(window.frame.hidden);
    window.frame.hidden = true;
    face->request_window({app::WindowKind::Main});
    h.run_until_idle(frame());
    EXPECT_FALSE(window.frame.hidden);
    face->detach();
}

// The AddUrl command (Ctrl+N, the File menu's "Add new download") asks for the Add URL window as every
// window is asked for; each ask starts it over with an empty box.
TEST_F(MainFrame, TheAddUrlCommandOpensTheAddUrlWindowAfresh) {
    testing::Harness h({.gpu = false});
    face->attach(h.ctx().handle());
    h.run(frame());
    const ViewportId add_url = dialog_window_id("add-url");
    const auto open = [&] {
        const std::vector<ViewportId> windows = h.open_windows();
        return std::ranges::find(windows, add_url) != windows.end();
    };
    EXPECT_FALSE(open());
    testing::run_on_core(core, window, app::Command::plain(app::CommandKind::AddUrl));
    h.run_until_idle(frame());
    ASSERT_TRUE(open());
    EXPECT_TRUE(window.frame.windows.waiting.empty()) << "the request was the window's";
    h.focus_window(add_url, true);
    h.run_until_idle(frame());
    h.type("https://example.org/half");
    h.run_until_idle(frame());
    EXPECT_NE(h.access_dump(add_url).find("value=\"https://example.org/half\""), std::string::npos)
        << h.access_dump(add_url);
    testing::run_on_core(core, window, app::Command::plain(app::CommandKind::AddUrl));
    h.run_until_idle(frame());
    EXPECT_TRUE(open());
    EXPECT_EQ(h.access_dump(add_url).find("https://example.org/half"), std::string::npos)
        << h.access_dump(add_url);
    face->detach();
}

// A Click'n'Load post from a site the user allowed sends its links to the link grabber and brings the main
// window forward, asked for as the Main window.
TEST_F(MainFrame, AnAllowedSitesClickNLoadPostShowsTheMainWindow) {
    core.change_settings([](model::Settings& s) {
        s.cnl_on = true;
        s.cnl_sites = {{"a.example", true}};
    });
    testing::Harness h({.gpu = false});
    face->attach(h.ctx().handle());
    h.run(frame());
    window.frame.hidden = true;
    app::CnlPackage package;
    package.name = "pack";
    package.links = {"https://a.example/1.bin"};
    package.site = "a.example";
    ASSERT_TRUE(core.post_cnl_package(std::move(package)));
    h.run_until_idle(frame());
    EXPECT_FALSE(window.frame.hidden);
    ASSERT_NE(core.grabber_links(), nullptr);
    EXPECT_EQ(core.grabber_links()->size(), 1u);
    face->detach();
}

TEST_F(MainFrame, CloseBoxQuitsWithoutATray) {
    testing::Harness h({.gpu = false});
    h.run(frame());
    h.close_window(Context::root());
    h.run(frame());
    EXPECT_TRUE(core.exit_requested());
    EXPECT_FALSE(window.frame.hidden);
}

TEST_F(MainFrame, CloseBoxQuitsWithTheTrayWhenCloseToTrayIsOff) {
    testing::Harness h({.gpu = false});
    h.run(frame());
    window.frame.tray_icon_shown = true;
    core.change_settings([](model::Settings& s) { s.close_to_tray = false; });
    h.close_window(Context::root());
    h.run(frame());
    EXPECT_TRUE(core.exit_requested());
    EXPECT_FALSE(window.frame.hidden);
}

TEST_F(MainFrame, ExitFromTheWindowMakesALaterCloseQuitToo) {
    testing::Harness h({.gpu = false});
    face->attach(h.ctx().handle());
    h.run(frame());
    window.frame.tray_icon_shown = true;
    face->request_window({app::WindowKind::Exit});
    h.run_until_idle(frame());
    h.close_window(Context::root());
    h.run(frame());
    EXPECT_FALSE(window.frame.hidden) << "a program that quits is not hidden to the tray";
    EXPECT_TRUE(core.exit_requested());
    face->detach();
}

TEST_F(MainFrame, TheTrayPanelOpensItsMainWindowAndClosesOnItsButtonOrEscape) {
    testing::Harness h({.gpu = false});
    face->attach(h.ctx().handle());
    h.run(frame());
    window.frame.hidden = true;
    window.frame.tray.panel.emplace();
    h.run_until_idle(frame());
    const std::string dump = h.access_dump(tray_panel_id());
    EXPECT_NE(dump.find("button \"Open Kivo Download Manager\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("button \"Close\""), std::string::npos) << dump;
    h.click_node("button:Open Kivo Download Manager");
    h.run_until_idle(frame());
    EXPECT_FALSE(window.frame.tray.panel) << "the panel closes";
    EXPECT_FALSE(window.frame.hidden) << "the main window shows";
    EXPECT_FALSE(window.frame.tray.panel_closed_at) << "it did not close itself";

    for (const bool by_key : {false, true}) {
        SCOPED_TRACE(by_key ? "Escape" : "close button");
        window.frame.tray.panel.emplace();
        h.run_until_idle(frame());
        if (by_key) {
            h.focus_window(tray_panel_id(), true);
            h.run_until_idle(frame());  // the panel holds the focus before the key comes
            h.key(Key::Escape);
        } else {
            // The main window has a Close button of its own (the preview's): this one is the panel's corner.
            h.click(Vec2{360, 16}, tray_panel_id());
        }
        h.run_until_idle(frame());
        EXPECT_FALSE(window.frame.tray.panel);
        EXPECT_TRUE(window.frame.tray.panel_closed_at)
            << "a click on the icon right after does not reopen it";
        window.frame.tray.panel_closed_at.reset();
    }
    face->detach();
}

TEST(TrayPanel, HeightFollowsTheRowsShown) {
    const std::pair<std::size_t, float> cases[] = {{0, 106}, {1, 136}, {5, 376}, {6, 406}, {40, 406}};
    for (const auto& [rows, height] : cases) EXPECT_EQ(tray_panel_height(rows), height) << rows;
}

TEST(TrayPanel, SitsAboveTheClickInsideTheWorkArea) {
    const Rect work{{0, 0}, {1280, 770}};
    struct Case {
        const char* what;
        std::optional<Vec2> click;
        std::optional<Rect> work;
        bool rtl;
        Vec2 at;
    };
    const Case cases[] = {
        {"centred 8 points above the click", Vec2{600, 700}, work, false, {410, 486}},
        {"pushed left and up at the corner", Vec2{1270, 790}, work, false, {900, 564}},
        {"kept right of the left edge", Vec2{20, 700}, work, false, {0, 486}},
        {"no click: the work area's corner", std::nullopt, work, false, {892, 556}},
        {"no click, right to left: the other corner", std::nullopt, work, true, {8, 556}},
        {"no work area: below a click near the top", Vec2{300, 50.4f}, std::nullopt, false, {110, 58}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Vec2 at = place_tray_panel(c.click, 206, c.work, c.rtl);
        EXPECT_EQ(at.x, c.at.x);
        EXPECT_EQ(at.y, c.at.y);
    }
}

TEST_F(MainFrame, ZoomIsKeptAsAnInterfaceSizeStep) {
    testing::Harness h({.gpu = false});
    h.ctx().set_zoom(1.175f);
    h.run(frame());
    EXPECT_EQ(core.settings()->interface_size, 120);
}

// With the first-frame watch waiting, the report of the first frame says how much of the time the watch
// counted (the renderer's, not the program's own work).
TEST_F(MainFrame, TheFirstFrameReportSaysTheTimeTheWatchCounted) {
    kzo::testing::TempDir folder("first-frame");
    arm_first_frame_watch(folder.path(), RendererKind::OpenGl, std::chrono::minutes(1));
    log::Capture log;
    testing::Harness h({.gpu = false});
    for (int i = 0; i < 4 && log.text().find("first frame drawn") == std::string::npos; ++i) h.run(frame());
    end_first_frame_watch();
    const std::string text = log.text();
    static const std::regex line(
        "first frame drawn, [0-9]+ ms after start \\([0-9]+ ms of it counted for the API\\)\n");
    EXPECT_TRUE(std::regex_search(text, line)) << text;
}

model::LoadedList finished_store(std::size_t count) {
    model::LoadedList store = app::testing::empty_store();
    for (std::size_t i = 1; i <= count; ++i) {
        model::Item item;
        item.id = i;
        item.file_name = "finished-" + std::to_string(i) + ".zip";
        item.url = "http://127.0.0.1:9/" + item.file_name;
        item.dest = "/tmp/kzo-idle/" + item.file_name;
        item.status = model::DownloadStatus::Complete;
        item.size = 1'000'000 + i;
        item.downloaded = *item.size;
        store.items.push_back(std::move(item));
    }
    store.next_id = count + 1;
    return store;
}

// The program's pass: the intake and the tick, the main window, then the pass the tick asked for.
class IdleWindow : public ::testing::Test {
  protected:
    void start(model::LoadedList store) {
        // A returning user's list: with the first start's questions answered no welcome window opens. Its
        // language search box keeps the keys or loses them as the fonts arrive, which depends on what
        // earlier windows in the process loaded; a key it keeps picks another language and saves it.
        store.settings.language_asked = true;
        store.settings.helpers_asked = true;
        store.settings.extension_never_ask = true;
        // One clock for the tick's timers and the window's.
        core.emplace(std::move(store), app::testing::CoreFace::Attached, &h.clock());
        core->attach_face(face);
        window.face = face.get();
        // A test run looks for no update: nothing leaves the machine.
        core->keep_update_check_off();
        face->attach(h.ctx().handle());
    }
    void TearDown() override {
        face->detach();
        core.reset();
    }
    std::function<void(Ui&)> frame() {
        return [this](Ui& root) {
            core->run_loop_pass();
            testing::frame_on_core(*core, window, root);
            request_tick_frame(root.ctx(), core->door());
        };
    }
    // Runs what falls due over `span`, a second at a time; the passes run.
    int passes_over(std::chrono::seconds span) {
        const int before = h.passes_run();
        for (auto t = std::chrono::seconds(0); t < span; t += std::chrono::seconds(1))
            h.advance(std::chrono::seconds(1));
        return h.passes_run() - before;
    }

    // Lets the start's own workers (the first save, fonts, file looks) answer in real time, so that a pass
    // counted afterwards is the one the step under test asked for. A quarter second with nothing asked for:
    // on a loaded machine a worker may answer well after a few calm looks.
    void quiet() {
        int calm = 0;
        for (int i = 0; i < 400 && calm < 10; ++i) {
            h.run_until_idle(frame());
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
            calm = h.ctx().pass_wanted() ? 0 : calm + 1;
        }
    }

    testing::Harness h{{.gpu = false}};
    std::shared_ptr<WindowFace> face = std::make_shared<WindowFace>();
    std::optional<testing::RealCore> core;
    MainWindow window;
};

TEST_F(IdleWindow, AThousandFinishedDownloadsAskForNoPassOnceSettled) {
    start(finished_store(1000));
    h.run_until_idle(frame(), 50);
    (void)passes_over(std::chrono::seconds(10));  // the first save and the start's timers settle
    EXPECT_FALSE(h.ctx().pass_wanted());
    EXPECT_EQ(passes_over(std::chrono::seconds(60)), 0) << "an idle window sleeps";
    const auto next = h.ctx().next_deadline();
    EXPECT_TRUE(!next || *next - h.clock().steady_now() > std::chrono::minutes(10))
        << "nothing timed is near";
    // Something happening wakes it at once.
    face->request_repaint();
    EXPECT_TRUE(h.ctx().pass_wanted());
    EXPECT_GE(h.run_until_idle(frame()), 1);
}

TEST_F(IdleWindow, AUsersKeyOrClickIsFollowedByOneSettlingPassAndPointerMovesByNone) {
    start(finished_store(10));
    h.ctx().plugin<SettlingPass>();
    h.run_until_idle(frame(), 50);
    (void)passes_over(std::chrono::seconds(10));
    const struct {
        const char* name;
        std::function<void()> act;
        int passes;
    } cases[] = {
        {"key", [&] { h.key(Key::Down); }, 2},
        {"click",
         [&] {
             h.click({400, 300});
         },
         2},
        {"pointer move",
         [&] {
             h.move({420, 310});
         },
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        quiet();
        c.act();
        EXPECT_EQ(h.run_until_idle(frame()), c.passes);
        EXPECT_EQ(passes_over(std::chrono::seconds(30)), 0) << "and then asleep again";
    }
}

TEST_F(IdleWindow, AQueueWithAStartTimeLooksAtTheClockOnceAMinute) {
    model::LoadedList store = finished_store(10);
    ASSERT_FALSE(store.queues.empty());
    store.queues.front().schedule.start_at = model::TimeOfDay{3, 0, 0};
    start(std::move(store));
    h.run_until_idle(frame(), 50);
    (void)passes_over(std::chrono::seconds(10));
    // The start's workers answer in real time, each with a pass of its own: only the clock's looks count.
    quiet();
    const int passes = passes_over(std::chrono::seconds(180));
    EXPECT_GE(passes, 2);
    EXPECT_LE(passes, 4) << "one look a minute, no more";
}

}  // namespace
}  // namespace kzo::window
