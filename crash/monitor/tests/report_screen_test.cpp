// What the crash window says and builds: its header and restart button for each event, the status line
// over the worker's progress, the clipboard text, the new-issue address with its 7000-character cut, and
// the OpenGL driver rule of a freeze.

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "crash/monitor/monitor.hpp"
#include "crash/monitor/report_screen.hpp"
#include "crash/monitor/report_worker.hpp"

namespace kzo::crash {
namespace {

TEST(CrashScreen, HeaderAndRestartButtonFollowTheEventAndTheProgram) {
    struct Case {
        ScreenEvent event;
        bool running, recovered;
        std::string header;
        RestartButton button;
    } cases[] = {
        {ScreenEvent::InternalError, true, false, "Kivo Download Manager hit an internal error",
         RestartButton::None},
        {ScreenEvent::InternalError, false, false, "Kivo Download Manager closed unexpectedly",
         RestartButton::Restart},
        {ScreenEvent::Frozen, true, true, "Kivo Download Manager stopped responding for a while",
         RestartButton::None},
        {ScreenEvent::Frozen, true, false, "Kivo Download Manager stopped responding",
         RestartButton::EndAndRestart},
        {ScreenEvent::Frozen, false, false, "Kivo Download Manager stopped responding",
         RestartButton::Restart},
        {ScreenEvent::Ended, false, false, "Kivo Download Manager closed unexpectedly",
         RestartButton::Restart},
        {ScreenEvent::Ended, true, false, "Kivo Download Manager closed unexpectedly", RestartButton::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header + (c.running ? " running" : " gone"));
        EXPECT_EQ(screen_header(c.event, c.running, c.recovered), c.header);
        EXPECT_EQ(restart_button(c.event, c.running, c.recovered), c.button);
    }
    EXPECT_EQ(restart_caption(RestartButton::EndAndRestart), "End and restart KZO");
    EXPECT_EQ(restart_caption(RestartButton::Restart), "Restart KZO");
    EXPECT_EQ(screen_event(ReportKind::Panic), ScreenEvent::InternalError);
    EXPECT_EQ(screen_event(ReportKind::Freeze), ScreenEvent::Frozen);
    EXPECT_EQ(screen_event(ReportKind::Crash), ScreenEvent::Ended);
}

TEST(CrashScreen, StatusLineTakesTheFirstThatApplies) {
    ReportProgress fetching;
    fetching.symbols = SymbolState::KnownTotal;
    fetching.symbols_done = 3 * 1024 * 1024 + 512 * 1024;
    fetching.symbols_total = 20 * 1024 * 1024;
    fetching.found = Found{.number = 7, .html_url = "", .title = "Crash in the list", .state = "open"};
    ReportProgress unknown = fetching;
    unknown.symbols = SymbolState::UnknownTotal;
    ReportProgress found = fetching;
    found.symbols = SymbolState::Idle;
    found.searching = true;
    ReportProgress odd_title = found;
    odd_title.found->title = "Crash\nin \u202Ethe list\t";
    ReportProgress searching;
    searching.searching = true;
    searching.symbols_error = "no network";
    ReportProgress failed;
    failed.symbols_error = "no network";
    struct Case {
        std::string name;
        std::optional<std::string> notice;
        ReportProgress progress;
        std::optional<std::string> line;
    } cases[] = {
        {"a notice wins", "The report is on your clipboard.", fetching, "The report is on your clipboard."},
        {"known total", std::nullopt, fetching,
         "Making the report readable: fetching the symbols (3.5 of 20.0 MB)…"},
        {"unknown total", std::nullopt, unknown,
         "Making the report readable: fetching the symbols (3.5 of ? MB)…"},
        {"found", std::nullopt, found,
         "Already reported as issue #\u20687\u2069: \u2068Crash in the list\u2069"},
        {"found, a title with controls", std::nullopt, odd_title,
         "Already reported as issue #\u20687\u2069: \u2068Crash in \u202Ethe list \u202C\u2069"},
        {"searching", std::nullopt, searching, "Looking for this problem on GitHub…"},
        {"symbol error", std::nullopt, failed,
         "The symbols couldn't be fetched: some lines of the report show addresses instead of names (the "
         "developers can still read them)."},
        {"nothing", std::nullopt, ReportProgress{}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(status_line(c.notice, c.progress), c.line);
    }
}

TEST(CrashScreen, ClipboardTextAddsWhatTheUserWasDoingOnlyWhenSaid) {
    EXPECT_EQ(clipboard_text("  \n\t ", "REPORT"), "REPORT");
    EXPECT_EQ(clipboard_text("", "REPORT"), "REPORT");
    EXPECT_EQ(clipboard_text("  adding a link\n", "REPORT"), "What I was doing:\nadding a link\n\nREPORT");
}

CrashReport sample_report(std::string text) {
    CrashReport r;
    r.kind = ReportKind::Crash;
    r.signature = "SIGSEGV in kzo::list::sort";
    r.text = std::move(text);
    Session s;
    s.version = "1.0.1";
    s.commit = "abcdef12";
    s.os = "linux";
    s.os_version = "Debian 12";
    s.install = "Deb";
    r.snapshot.session = s;
    return r;
}

const std::string kRepo = "http://127.0.0.1:1/kzo/kzo";

TEST(CrashScreen, TheIssueAddressCarriesTheFieldsAndAReportThatFitsWhole) {
    const std::string a = new_issue_address(kRepo, sample_report("line one\nline two & more"), "  sorting ");
    EXPECT_EQ(a, kRepo +
                     "/issues/new?template=crash.yml&title=KZO+crashed%3A+SIGSEGV+in+kzo%3A%3Alist%3A%3Asort"
                     "&version=1.0.1+%28abcdef12%29&os=linux&os-version=Debian+12&install=Deb&kind=crash"
                     "&signature=SIGSEGV+in+kzo%3A%3Alist%3A%3Asort&what=sorting"
                     "&report=line+one%0Aline+two+%26+more");
    CrashReport bare = sample_report("x");
    bare.snapshot.session.reset();
    bare.kind = ReportKind::Freeze;
    bare.snapshot.answered_again = true;
    const std::string b = new_issue_address(kRepo, bare, "");
    EXPECT_NE(b.find("title=The+window+stopped+responding+%28it+recovered%29%3A+"), std::string::npos) << b;
    EXPECT_NE(b.find("&version=+%28%29&os=&os-version=&install=&kind=freeze&"), std::string::npos) << b;
    EXPECT_TRUE(b.ends_with("&what=&report=x")) << b;
}

TEST(CrashScreen, ALongReportIsCutAtALineEndWithANote) {
    const std::string prefix = new_issue_address(kRepo, sample_report(""), "");
    const std::size_t room = kIssueAddressLimit - prefix.size();
    // Lines of 99 letters and a line feed: 102 encoded characters ("%0A" counts 3).
    const std::string line(99, 'a');
    const std::string note = "%0A%0A%28The+report+was+cut";
    // As many lines as the room takes: sent whole.
    std::string exact;
    for (std::size_t used = 0; used + 102 <= room; used += 102) exact += line + "\n";
    const std::string whole = new_issue_address(kRepo, sample_report(exact), "");
    EXPECT_LE(whole.size(), kIssueAddressLimit);
    EXPECT_EQ(whole.find(note), std::string::npos) << "a report that fits is not cut";
    // One more line than fits: cut, noted, within the limit, and each kept line whole.
    const std::string more = exact + line + "\n";
    const std::string cut = new_issue_address(kRepo, sample_report(more), "");
    EXPECT_LE(cut.size(), kIssueAddressLimit);
    ASSERT_NE(cut.find(note), std::string::npos);
    const std::string kept = cut.substr(prefix.size(), cut.find(note) - prefix.size());
    EXPECT_EQ(kept.size() % 102, 0u) << "only whole lines are kept";
    EXPECT_LT(kept.size(), exact.size() + 2 * (exact.size() / 100));
    EXPECT_TRUE(cut.ends_with("please+drag+it+into+this+box.%29%0A"));
    // An address already past the limit leaves no room: the note alone.
    CrashReport huge = sample_report("some\nlines\n");
    huge.signature = std::string(8000, 's');
    const std::string over = new_issue_address(kRepo, huge, "");
    EXPECT_TRUE(
        over.ends_with("&report=%0A%0A%28The+report+was+cut+to+fit+here.+The+whole+of+it+is+in+the"
                       "+.txt+file+in+the+folder+that+just+opened%3A+please+drag+it+into+this+box.%29%0A"))
        << over.substr(over.size() - 300);
}

TEST(CrashScreen, AnyReportTextGivesAnAddressWithinTheLimit) {
    std::mt19937 random(7);
    const std::string prefix = new_issue_address(kRepo, sample_report(""), "");
    std::vector<std::string> texts{std::string(100'000, '['), std::string(600'000, '\n'),
                                   std::string(7000, '\xff') + "\n" + std::string(3, 'a'),
                                   "\xe2\x80\xae" + std::string(20'000, 'b')};
    for (int i = 0; i < 30; ++i) {
        std::string t(std::uniform_int_distribution<std::size_t>(0, 40'000)(random), '\0');
        for (char& c : t) c = static_cast<char>(random());
        texts.push_back(std::move(t));
    }
    for (const std::string& t : texts) {
        const std::string a = new_issue_address(kRepo, sample_report(t), "");
        EXPECT_LE(a.size(), kIssueAddressLimit);
        EXPECT_TRUE(a.starts_with(prefix));
        EXPECT_EQ(
            a.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789*-._+%&=?/:"),
            std::string::npos)
            << "only form-encoded bytes";
    }
}

CrashReport freeze_in(std::vector<std::string> modules, std::string renderer) {
    CrashReport r;
    r.kind = ReportKind::Freeze;
    Session s;
    s.renderer = std::move(renderer);
    r.snapshot.session = s;
    r.snapshot.freeze =
        Freeze{.ui_thread = 42, .main = false, .seconds = 9, .busy = std::nullopt, .step = ""};
    DumpAnalysis a;
    a.modules.push_back({.name = "/opt/kzo/kivodownloadmanager", .debug_id = "", .base = 0, .size = 0});
    DumpThread t{.id = 42, .name = "window", .frames = {}};
    for (std::string& m : modules)
        t.frames.push_back(
            {.address = 1, .function = "", .file = "", .line = 0, .module = std::move(m), .offset = 0});
    a.threads.push_back(t);
    r.analysis = a;
    return r;
}

TEST(CrashScreen, AFreezeInsideAnOpenGlDriverPassesTheRendererOver) {
    const std::string exe = "/opt/kzo/kivodownloadmanager";
    struct Case {
        std::string name;
        CrashReport report;
        std::optional<std::string> reason;
        std::string renderer = "";  // the failure's renderer, when other than the session's text
    } cases[] = {
        {"Mesa's driver", freeze_in({"/lib/libc.so.6", "/usr/lib/dri/radeonsi_dri.so", exe}, "OpenGL"),
         "the window froze for 9 s inside radeonsi_dri.so as OpenGL drew"},
        {"gallium under llvmpipe", freeze_in({"/usr/lib/libgallium-24.so", exe}, "OpenGL (Mesa's llvmpipe)"),
         "the window froze for 9 s inside libgallium-24.so as OpenGL (Mesa's llvmpipe) drew"},
        {"NVIDIA", freeze_in({"libnvidia-glcore.so.535", "libGLX_nvidia.so.0", exe}, "OpenGL"),
         "the window froze for 9 s inside libnvidia-glcore.so.535 as OpenGL drew"},
        {"the program first", freeze_in({"/lib/libc.so.6", exe, "/usr/lib/dri/iris_dri.so"}, "OpenGL"),
         std::nullopt},
        {"another renderer", freeze_in({"/usr/lib/dri/iris_dri.so", exe}, "Direct3D 12"), std::nullopt},
        {"no driver at all", freeze_in({"/lib/libc.so.6", exe}, "OpenGL"), std::nullopt},
        // The window program's session tells the renderer with its adapter and the plan's reason.
        {"the program's own renderer text",
         freeze_in(
             {"/usr/lib/libgallium-22.3.6.so", exe},
             "OpenGL (Mesa's llvmpipe) on llvmpipe (LLVM 15.0.6, 256 bits) \u2014 the settings ask for it"),
         "the window froze for 9 s inside libgallium-22.3.6.so as OpenGL (Mesa's llvmpipe) drew",
         "OpenGL (Mesa's llvmpipe)"},
        {"the system's driver with its text",
         freeze_in({"/usr/lib/dri/iris_dri.so", exe}, "OpenGL on Mesa Intel(R) UHD \u2014 first choice"),
         "the window froze for 9 s inside iris_dri.so as OpenGL drew", "OpenGL"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> recorded;
        const bool stall =
            graphics_driver_stall(c.report, [&](std::string_view renderer, const std::string& why) {
                recorded.push_back(std::string(renderer) + ": " + why);
            });
        EXPECT_EQ(stall, c.reason.has_value());
        if (c.reason) {
            ASSERT_EQ(recorded.size(), 1u);
            const std::string renderer =
                c.renderer.empty() ? c.report.snapshot.session->renderer : c.renderer;
            EXPECT_EQ(recorded[0], renderer + ": " + *c.reason);
        } else {
            EXPECT_TRUE(recorded.empty());
        }
    }
    // A crash is never the renderer's here, even inside a driver.
    CrashReport crash = freeze_in({"/usr/lib/dri/iris_dri.so", exe}, "OpenGL");
    crash.kind = ReportKind::Crash;
    EXPECT_FALSE(graphics_driver_stall(crash, {}));
}

TEST(CrashScreen, TheStallTestModeNamesItsOwnDriver) {
    ::setenv("KZO_TEST_GL_STALL", "1", 1);
    std::string why;
    const bool stall =
        graphics_driver_stall(freeze_in({"/lib/libc.so.6", "/opt/kzo/kivodownloadmanager"}, "OpenGL"),
                              [&](std::string_view, const std::string& w) { why = w; });
    ::unsetenv("KZO_TEST_GL_STALL");
    EXPECT_TRUE(stall);
    EXPECT_EQ(why, "the window froze for 9 s inside KZO_TEST_GL_STALL as OpenGL drew");
}

TEST(CrashScreen, OnlyAWindowProgramsCrashOnADisplayOpensTheWindow) {
    const char* before = std::getenv("DISPLAY");
    const std::optional<std::string> display = before ? std::optional<std::string>(before) : std::nullopt;
    CrashSnapshot window;
    window.session = Session{};
    window.session->window = true;
    CrashSnapshot server = window;
    server.session->window = false;
    struct Case {
        std::string name;
        bool opener;
        const char* display;
        ReportKind kind;
        const CrashSnapshot* snapshot;
        bool wanted;
    } cases[] = {
        {"a window program's crash", true, ":9", ReportKind::Crash, &window, true},
        {"its freeze", true, ":9", ReportKind::Freeze, &window, true},
        {"the headless server's crash", true, ":9", ReportKind::Crash, &server, false},
        {"no display", true, "", ReportKind::Crash, &window, false},
        {"no window to open", false, ":9", ReportKind::Crash, &window, false},
        {"a program that vanished", true, ":9", ReportKind::Exit, &window, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_report_window_opener(c.opener ? ReportWindowOpener([](const ReportWindowAsk&) {}) : nullptr);
        ::setenv("DISPLAY", c.display, 1);
        EXPECT_EQ(report_window_wanted(c.kind, *c.snapshot), c.wanted);
    }
    set_report_window_opener(nullptr);
    if (display)
        ::setenv("DISPLAY", display->c_str(), 1);
    else
        ::unsetenv("DISPLAY");
}

}  // namespace
}  // namespace kzo::crash
