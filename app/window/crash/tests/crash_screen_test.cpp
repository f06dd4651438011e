// The crash window's content pass by pass: how it looks (two scales, Arabic), that only Close acts while the
// report is read, what each button does with a report, and the links that ask the worker for more.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/window/base/window_namespace.hpp"
#include "app/window/crash/crash_screen.hpp"
#include "app/window/tests/look.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "testing/temp_dir.hpp"
#include "ui/kit/tests/kit_fixtures.hpp"
#include "ui/testing/golden.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::window {
namespace {

namespace fs = std::filesystem;
using testing::Harness;

// Drives the crash screen without a monitor, a worker or a desktop. Screen fills a
// CrashScreenState with actions that write into Recorded, and tests put reports and worker
// progress straight into the lock-guarded ReportWork the frame reads. The harness then draws until
// idle, clicks or types by node, and draws again before anything is checked. Looks are compared
// with golden files, behaviour with the recorded calls, the notice, the progress flags and the
// closed flag.
struct Recorded {
    std::vector<std::string> copied, opened, shown;
    std::vector<std::pair<std::uint32_t, bool>> restarts;
};

// The folder must already exist, because a failed write of the dump would go unnoticed here. Just
// the dump is created on disk; the report's own path is a name with no file behind it.
crash::CrashReport sample_report(const fs::path& folder) {
    crash::CrashReport r;
    r.kind = crash::ReportKind::Crash;
    r.signature = "SIGSEGV in kzo::list::sort";
    r.text = "Kivo Download Manager crash report\nkind: crash\nsignature: SIGSEGV in kzo::list::sort\n";
    r.path = folder / "2026-01-01_10-00-00-crash.txt";
    r.dump = folder / "2026-01-01_10-00-00-crash.dmp";
    std::ofstream(*r.dump) << "dump";
    crash::Session s;
    s.version = "1.0.1";
    s.commit = "abcdef12";
    r.snapshot.session = s;
    return r;
}

// The actions and the frame function capture this, so a Screen has to stay where it was built: a
// copy or a move would leave them writing into the old object.
struct Screen {
    Recorded rec;
    CrashScreenState state;
    bool closed = false;
    bool running = false;
    Screen() {
        state.pid = 4242;
        state.work = std::make_shared<crash::ReportWork>();
        state.repository = "http://127.0.0.1:9/kzo/kzo";
        // Reads the flag at the time of the call, so a test can set running after construction and
        // the next frame sees it. The pid is ignored.
        state.actions.running = [this](std::uint32_t) { return running; };
        state.actions.copy = [this](Context&, std::string t) { rec.copied.push_back(std::move(t)); };
        state.actions.open_address = [this](const std::string& a) { rec.opened.push_back(a); };
        state.actions.show_in_folder = [this](const fs::path& f) { rec.shown.push_back(f.string()); };
        // The flag tells whether the program must be ended first: false for one that is gone, true
        // for a frozen one.
        state.actions.restart = [this](std::uint32_t pid, bool end) { rec.restarts.emplace_back(pid, end); };
    }
    // Takes the progress lock itself and releases it on return, so a setup that also edits the
    // progress calls this first and locks afterwards.
    void give(crash::CrashReport r) {
        std::lock_guard lock(state.work->progress.lock);
        state.work->progress.value.report = std::move(r);
    }
    // The copy is made before the lock is released, so the caller can read it without holding
    // anything.
    crash::ReportProgress progress() {
        std::lock_guard lock(state.work->progress.lock);
        return state.work->progress.value;
    }
    std::function<void(Ui&)> frame() {
        // The frame call stands first so that it runs on every pass; with the operands swapped, a
        // closed screen would no longer be drawn. Once true, closed stays true, even if later
        // passes return false.
        return [this](Ui& root) { closed = crash_report_frame(state, root) || closed; };
    }
    // Must run after each change or click and before a check. Images can finish after the drawing
    // has gone idle, so up to three rounds draw and then wait at most five seconds for them, and a
    // false from the wait ends the rounds early.
    void settle(Harness& h) {
        for (int i = 0; i < 3; ++i) {
            h.run_until_idle(frame());
            if (!h.ctx().images().wait_idle(std::chrono::seconds(5))) break;
        }
        // Runs on both ways out of the loop, so that images which arrived during the last wait are
        // drawn too.
        h.run_until_idle(frame());
    }
};

// Only the pixel scale varies. Screen, zoom and root size are fixed because the golden files and
// the scroll positions depend on the layout they give.
testing::HarnessOptions options(float ppp = 1) {
    return {.screen = {1280, 800}, .native_ppp = ppp, .zoom = 1, .gpu = true, .root_size = {620, 540}};
}

void check_look(float ppp, bool arabic) {
    // Declared before the harness, so the language is in force from the harness's creation until
    // after its destruction.
    const testing::ArabicScope language(arabic);
    kzo::testing::TempDir dir;
    Harness h(options(ppp));
    Screen s;
    s.give(sample_report(dir.path()));
    s.settle(h);
    const std::string name = testing::look_name("dialogs/crash_report", ppp, arabic);
    testing::expect_golden_text(h.access_dump(), name + "_access.txt");
    // Without a usable GPU the picture is passed over, but the accessibility text above has still
    // been compared.
    if (h.gpu_skip_reason().empty()) testing::expect_golden(h.screenshot(), name + ".png");
}

TEST(CrashReportScreen, LooksAtOnePixelPerPoint) {
    check_look(1, false);
}
TEST(CrashReportScreen, LooksAtOneAndAQuarter) {
    check_look(1.25f, false);
}
TEST(CrashReportScreen, ArabicIsMirrored) {
    check_look(1, true);
}

// Each state the window can be in has its picture: the report still being read, the other events'
// headers and restart buttons, and the status line over the worker's progress.
TEST(CrashReportScreen, EachStateLooks) {
    // Each set function runs before the first frame, so the screen is drawn in that state from the
    // start, with no transition into it.
    struct Case {
        std::string name;
        std::function<void(Screen&, const fs::path&)> set;
    } cases[] = {
        {"reading", [](Screen&, const fs::path&) {}},
        {"internal_error",
         [](Screen& s, const fs::path& dir) {
             s.running = true;
             s.state.event = crash::ScreenEvent::InternalError;
             crash::CrashReport r = sample_report(dir);
             r.kind = crash::ReportKind::Panic;
             s.give(std::move(r));
         }},
        {"frozen",
         [](Screen& s, const fs::path& dir) {
             s.running = true;
             s.state.event = crash::ScreenEvent::Frozen;
             s.give(sample_report(dir));
         }},
        {"frozen_recovered",
         [](Screen& s, const fs::path& dir) {
             s.running = true;
             s.state.event = crash::ScreenEvent::Frozen;
             s.state.recovered = true;
             s.give(sample_report(dir));
         }},
        {"searching",
         [](Screen& s, const fs::path& dir) {
             s.give(sample_report(dir));
             // Locked only after give has returned, since give holds the same lock while it stores
             // the report.
             std::lock_guard lock(s.state.work->progress.lock);
             s.state.work->progress.value.search_asked = true;
             s.state.work->progress.value.searching = true;
         }},
        {"found",
         [](Screen& s, const fs::path& dir) {
             s.give(sample_report(dir));
             std::lock_guard lock(s.state.work->progress.lock);
             s.state.work->progress.value.searched = true;
             s.state.work->progress.value.found =
                 crash::Found{128, "http://127.0.0.1:9/kzo/kzo/issues/128", "Crash when sorting", "open"};
         }},
        {"symbols",
         [](Screen& s, const fs::path& dir) {
             s.give(sample_report(dir));
             std::lock_guard lock(s.state.work->progress.lock);
             s.state.work->progress.value.fetch_asked = true;
             s.state.work->progress.value.symbols = crash::SymbolState::KnownTotal;
             // 12 << 20 is 12,582,912 and 40 << 20 is 41,943,040, so the progress stands at 30
             // percent.
             s.state.work->progress.value.symbols_done = 12u << 20;
             s.state.work->progress.value.symbols_total = 40u << 20;
         }},
        {"symbols_failed",
         [](Screen& s, const fs::path& dir) {
             s.give(sample_report(dir));
             std::lock_guard lock(s.state.work->progress.lock);
             // The fetch is over and left an error, so the status line has to show the failure
             // instead of progress.
             s.state.work->progress.value.fetched = true;
             s.state.work->progress.value.symbols_error = "the server answered 404";
         }},
    };
    for (const Case& c : cases) {
        // Every state and scale pair gets its own folder, harness and screen, so nothing carries
        // over from one picture to the next.
        for (const float ppp : {1.0f, 1.25f}) {
            SCOPED_TRACE(c.name + (ppp == 1 ? " at 1" : " at 1.25"));
            kzo::testing::TempDir dir;
            Harness h(options(ppp));
            Screen s;
            c.set(s, dir.path());
            s.settle(h);
            // The suffix tells just two scales apart; a third one in the list would need its own,
            // or it would be compared with the files for 1.25.
            const std::string name = "dialogs/crash_report_" + c.name + (ppp == 1 ? "_ppp1" : "_ppp1.25");
            testing::expect_golden_text(h.access_dump(), name + "_access.txt");
            if (h.gpu_skip_reason().empty()) testing::expect_golden(h.screenshot(), name + ".png");
        }
    }
}

// A long report is read in its box: the keys move it by whole lines, End shows its last lines.
TEST(CrashReportScreen, TheReportScrollsByTheKeys) {
    struct Case {
        std::string name;
        std::function<void(Harness&)> act;
        int first_shown, first_hidden;  // the lowest line number drawn, and the one just above it
    } cases[] = {
        {"at first", [](Harness&) {}, 1, 0},
        {"down", [](Harness& h) { h.key(Key::Down); }, 2, 1},
        {"page down", [](Harness& h) { h.key(Key::PageDown); }, 15, 14},
        {"end", [](Harness& h) { h.key(Key::End); }, 187, 186},
        {"end then home", [](Harness& h) { h.key(Key::End).key(Key::Home); }, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kzo::testing::TempDir dir;
        // No GPU is needed, as the test reads the list of drawn shapes and never a picture.
        Harness h({.screen = {1280, 800}, .native_ppp = 1, .zoom = 1, .gpu = false, .root_size = {620, 540}});
        Screen s;
        crash::CrashReport r = sample_report(dir.path());
        r.text.clear();
        for (int i = 1; i <= 200; ++i) r.text += "frame " + std::to_string(i) + " at kzo::work\n";
        s.give(r);
        // The report has to be laid out before a key is sent, or there would be nothing to scroll
        // yet.
        s.settle(h);
        c.act(h);
        s.settle(h);
        const std::string shapes = h.shape_dump();
        const auto drawn = [&](int n) {
            return shapes.find("\"frame " + std::to_string(n) + " at") != std::string::npos;
        };
        EXPECT_TRUE(drawn(c.first_shown)) << shapes;
        // Zero marks the cases at the top, where no line lies above the first one.
        if (c.first_hidden > 0) {
            EXPECT_FALSE(drawn(c.first_hidden)) << shapes;
        }
        EXPECT_EQ(drawn(200), c.name == "end") << "the last line shows only at the end";
        EXPECT_FALSE(s.closed);
    }
}

// No report is given, so the work's progress stays as constructed and the screen remains in its
// reading state.
TEST(CrashReportScreen, WhileTheReportIsReadOnlyCloseActs) {
    Harness h(options());
    Screen s;
    s.settle(h);
    const std::string dump = h.access_dump();
    EXPECT_NE(dump.find("Reading the crash data"), std::string::npos) << dump;
    EXPECT_EQ(dump.find("Also attach the crash data"), std::string::npos) << "no dump to offer yet";
    for (const char* b :
         {"button:Send on GitHub", "button:Copy report", "button:Open folder", "button:Restart KZO"}) {
        SCOPED_TRACE(b);
        h.click_node(b);
        // Lets a click take effect before the checks; without it an action that wrongly ran could
        // be missed.
        s.settle(h);
        EXPECT_FALSE(s.closed);
    }
    EXPECT_TRUE(s.rec.copied.empty());
    EXPECT_TRUE(s.rec.opened.empty());
    EXPECT_TRUE(s.rec.shown.empty());
    EXPECT_TRUE(s.rec.restarts.empty());
    EXPECT_FALSE(s.state.notice);
    // Goes through the same click and settle as the other buttons, which shows that their silence
    // does not come from clicks failing to arrive.
    h.click_node("button:Close");
    s.settle(h);
    EXPECT_TRUE(s.closed);
}

TEST(CrashReportScreen, EachButtonWithAReport) {
    kzo::testing::TempDir dir;
    // Shared by all cases, whose checks hold it by reference to compare paths and text. The folder
    // is declared before it and lasts until the loop is done.
    const crash::CrashReport report = sample_report(dir.path());
    struct Case {
        std::string name;
        std::function<void(Screen&)> setup;
        std::string button;
        std::function<void(const Screen&)> check;
    } cases[] = {
        {"send opens the form and shows the report, and the dump when asked",
         [](Screen& s) {
             s.state.attach_dump = true;
             // The outer spaces and the line break must be gone from the address: this becomes
             // what=sorting+the+list.
             s.state.what = "  sorting the list \n";
         },
         "button:Send on GitHub",
         [&](const Screen& s) {
             ASSERT_EQ(s.rec.opened.size(), 1u);
             EXPECT_TRUE(
                 s.rec.opened[0].starts_with("http://127.0.0.1:9/kzo/kzo/issues/new?template=crash.yml"
                                             "&title=KZO+crashed%3A+SIGSEGV"));
             EXPECT_NE(s.rec.opened[0].find("&what=sorting+the+list&"), std::string::npos);
             // The order counts: the report is shown first, then the dump, which is there only
             // because attach_dump was set.
             EXPECT_EQ(s.rec.shown, (std::vector<std::string>{report.path.string(), report.dump->string()}));
             EXPECT_TRUE(s.rec.copied.empty());
             EXPECT_FALSE(s.closed);
         }},
        {"send to a known issue copies and opens it",
         [](Screen& s) {
             std::lock_guard lock(s.state.work->progress.lock);
             // A found issue alone changes the first button from sending a new form to opening
             // that issue; neither search flag is set here.
             s.state.work->progress.value.found = crash::Found{
                 .number = 12, .html_url = "https://github.com/k/k/issues/12", .title = "t", .state = "open"};
             s.state.attach_dump = true;
         },
         "button:Open the reported issue",
         [&](const Screen& s) {
             EXPECT_EQ(s.rec.opened, (std::vector<std::string>{"https://github.com/k/k/issues/12"}));
             EXPECT_EQ(s.rec.copied, (std::vector<std::string>{report.text}));
             EXPECT_TRUE(s.rec.shown.empty()) << "the dump's box has no effect then";
             EXPECT_EQ(s.state.notice,
                       "The report is on your clipboard: paste it in a comment on the issue.");
         }},
        {"copy", [](Screen& s) { s.state.what = "adding"; }, "button:Copy report",
         [&](const Screen& s) {
             // The user's words go in front of the report under their own heading, with a blank
             // line between. The known-issue case left them empty and copied the bare report text.
             EXPECT_EQ(s.rec.copied,
                       (std::vector<std::string>{"What I was doing:\nadding\n\n" + report.text}));
             EXPECT_EQ(s.state.notice, "The report is on your clipboard.");
             EXPECT_TRUE(s.rec.opened.empty());
         }},
        {"open folder", [](Screen&) {}, "button:Open folder",
         [&](const Screen& s) { EXPECT_EQ(s.rec.shown, (std::vector<std::string>{report.path.string()})); }},
        {"restart a program that is gone", [](Screen&) {}, "button:Restart KZO",
         [](const Screen& s) {
             EXPECT_EQ(s.rec.restarts, (std::vector<std::pair<std::uint32_t, bool>>{{4242, false}}));
             EXPECT_TRUE(s.closed);
         }},
        {"end and restart a frozen one",
         [](Screen& s) {
             s.running = true;
             s.state.event = crash::ScreenEvent::Frozen;
         },
         "button:End and restart KZO",
         [](const Screen& s) {
             EXPECT_EQ(s.rec.restarts, (std::vector<std::pair<std::uint32_t, bool>>{{4242, true}}));
             EXPECT_TRUE(s.closed);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h(options());
        Screen s;
        s.give(report);
        // Runs after the report is stored and before the first frame, so the button named by the
        // case is already there when it is clicked.
        c.setup(s);
        s.settle(h);
        h.click_node(c.button);
        s.settle(h);
        c.check(s);
    }
}

TEST(CrashReportScreen, CloseWithAReportDoesNothingElse) {
    kzo::testing::TempDir dir;
    Harness h(options());
    Screen s;
    s.give(sample_report(dir.path()));
    s.settle(h);
    h.click_node("button:Close");
    s.settle(h);
    EXPECT_TRUE(s.closed);
    EXPECT_TRUE(s.rec.opened.empty());
    EXPECT_TRUE(s.rec.copied.empty());
    EXPECT_TRUE(s.rec.shown.empty());
}

// The program runs and the event is still Frozen; recovered alone takes the restart away and
// changes the header's words.
TEST(CrashReportScreen, ARecoveredFreezeOffersNoRestartAndTheLinksAskTheWorker) {
    kzo::testing::TempDir dir;
    Harness h(options());
    Screen s;
    s.running = true;
    s.state.event = crash::ScreenEvent::Frozen;
    s.state.recovered = true;
    s.give(sample_report(dir.path()));
    s.settle(h);
    const std::string dump = h.access_dump();
    EXPECT_NE(dump.find("stopped responding for a while"), std::string::npos) << dump;
    EXPECT_EQ(dump.find("Restart KZO"), std::string::npos) << dump;
    // Searching contacts a public service, so drawing the screen must not ask for it; the flag may
    // rise only through the link.
    EXPECT_FALSE(s.progress().search_asked) << "nothing is looked for before the click";
    h.click_node("link:Look for this problem on GitHub");
    s.settle(h);
    EXPECT_TRUE(s.progress().search_asked);
    // No worker runs here, so search_asked stays set and searching stays false; the request alone
    // is enough for the status line to appear.
    EXPECT_NE(h.access_dump().find("Looking for this problem on GitHub"), std::string::npos);
}

}  // namespace
}  // namespace kzo::window
