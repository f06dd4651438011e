// The report window for real, under Xvfb: a program that segfaults under its crash monitor makes the monitor
// show the window (found by its WM_CLASS); Send opens the filled-in form only at a loopback server the
// test starts (the browser is a recording opener), Close sends nothing; a frozen program (weighed against the
// OpenGL driver rule in its test mode) is killed by "End and restart", which starts the program again; the
// report waits while the user is busy; a copied report stays on the clipboard after Close.

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "testing/eventually.hpp"
#include "testing/http_test_server.hpp"
#include "testing/installed.hpp"
#include "testing/session_bus.hpp"
#include "testing/temp_dir.hpp"
#include "testing/xvfb_display.hpp"

extern char** environ;

namespace kzo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kIssueForm = "/kivodownloadmanager/kivodownloadmanager/issues/new";

struct ProgramRun {
    fs::path home, data, runtime, bin;
    pid_t pid = -1;
    int status = 0;
    bool ended = false;
};

// The "browser": xdg-open that fetches the address it is given, so what Send opens reaches the recorder.
void write_opener(const fs::path& bin) {
    fs::create_directories(bin);
    std::ofstream(bin / "xdg-open")
        << "#!/bin/sh\ncase \"$1\" in http*) exec curl -s -o /dev/null \"$1\";; esac\n";
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
}

ProgramRun start_program(const fs::path& home, const std::string& display, const std::string& web,
                         const char* what, bool busy = false,
                         const char* program = KZO_CRASH_WINDOW_PROGRAM) {
    ProgramRun r{home, home / "data", home / "run", home / "bin"};
    fs::create_directories(r.data);
    // The monitor takes the user for busy while this file is there.
    if (busy) std::ofstream(r.data / "busy") << "";
    fs::create_directories(r.runtime);
    write_opener(r.bin);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string_view v(*e);
        if (!v.starts_with("HOME=") && !v.starts_with("XDG_RUNTIME_DIR=") && !v.starts_with("DISPLAY=") &&
            !v.starts_with("PATH=") && !v.starts_with("DBUS_SESSION_BUS_ADDRESS=") && !v.starts_with("KZO_"))
            env.emplace_back(v);
    }
    const char* path = std::getenv("PATH");
    env.push_back("PATH=" + r.bin.string() + ":" + (path ? path : "/usr/bin:/bin"));
    env.push_back("HOME=" + home.string());
    env.push_back("XDG_RUNTIME_DIR=" + r.runtime.string());
    env.push_back("DISPLAY=" + display);
    env.push_back("KZO_DATA_DIR=" + r.data.string());
    // The program is the test's: its test variables count.
    env.push_back("KZO_TEST_PROGRAM=1");
    env.push_back("KZO_TEST_CRASH_WEB=" + web);
    // A freeze in the program's own frames counts as one inside a driver, named so.
    env.push_back("KZO_TEST_GL_STALL=1");
    env.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + (home / "no-bus").string());
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args{program, r.data.string(), what};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    EXPECT_EQ(::posix_spawn(&r.pid, program, nullptr, nullptr, argv.data(), envp.data()), 0);
    return r;
}

bool reaped(ProgramRun& r) {
    if (r.ended) return true;
    if (::waitpid(r.pid, &r.status, WNOHANG) == r.pid) r.ended = true;
    return r.ended;
}

// The monitor's log, for a failure's message.
std::string monitor_log(const ProgramRun& r) {
    std::ifstream in(r.data / "logs" / "monitor.log");
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The report window's id, once it shows.
std::string crash_window(const kzo::testing::XvfbDisplay& display) {
    std::string id;
    (void)kzo::testing::eventually(
        [&] {
            auto found =
                display.run("xdotool", {"search", "--onlyvisible", "--class", "kivodownloadmanager-crash"});
            if (!found || found->empty()) return false;
            id = found->substr(0, found->find('\n'));
            return true;
        },
        90s, 100ms);
    return id;
}

void click(const kzo::testing::XvfbDisplay& display, const std::string& window, int x, int y) {
    (void)display.run("xdotool", {"windowactivate", "--sync", window});
    (void)display.run("xdotool", {"mousemove", "--window", window, std::to_string(x), std::to_string(y)});
    (void)display.run("xdotool", {"click", "1"});
}

bool window_gone(const kzo::testing::XvfbDisplay& display) {
    auto found = display.run("xdotool", {"search", "--onlyvisible", "--class", "kivodownloadmanager-crash"});
    return !found || found->find_first_not_of(" \n") == std::string::npos;
}

// The monitor removes its socket as it ends.
bool monitor_ended(const ProgramRun& r) {
    const fs::path socket =
        r.runtime / "kivodownloadmanager" / ("kzo-crash-" + std::to_string(r.pid) + ".sock");
    return kzo::testing::eventually([&] { return !fs::exists(socket); }, 30s, 50ms);
}

struct World {
    std::optional<kzo::testing::XvfbDisplay> display;
    std::unique_ptr<kzo::testing::HttpTestServer> server;
    kzo::testing::TempDir home{"crash-window"};
    bool ready() {
        auto d = kzo::testing::XvfbDisplay::start();
        if (!d) {
            ADD_FAILURE() << d.error();
            return false;
        }
        display.emplace(std::move(*d));
        auto s = kzo::testing::HttpTestServer::start();
        if (!s) {
            ADD_FAILURE() << s.error();
            return false;
        }
        server = std::move(*s);
        server->route(kIssueForm, {});
        return true;
    }
    std::string web() const { return server->url(""); }
};

#if defined(__SANITIZE_ADDRESS__)
#define KZO_SKIP_IN_SANITIZER() GTEST_SKIP() << "the sanitizer build stops the fault before the crash handler"
#else
#define KZO_SKIP_IN_SANITIZER() (void)0
#endif

TEST(CrashWindowProgram, ACrashShowsTheWindowAndSendOpensTheFormOnlyAtTheLoopbackServer) {
    KZO_SKIP_IN_SANITIZER();
    KZO_SKIP_WITHOUT_XVFB(true);
    World w;
    ASSERT_TRUE(w.ready());
    ProgramRun r = start_program(w.home.path(), w.display->name(), w.web(), "segv");
    const std::string window = crash_window(*w.display);
    ASSERT_FALSE(window.empty()) << "the report window never showed";
    EXPECT_TRUE(kzo::testing::eventually([&] { return reaped(r); }, 30s));
    EXPECT_TRUE(w.server->requests().empty()) << "nothing is sent or looked for before a click";
    auto title = w.display->run("xprop", {"-id", window, "WM_NAME"});
    ASSERT_TRUE(title) << title.error();
    EXPECT_NE(title->find("Kivo Download Manager crash report"), std::string::npos) << *title;
    // Send on GitHub: the first slot of the button row.
    ASSERT_TRUE(kzo::testing::eventually(
        [&] {
            click(*w.display, window, 100, 512);
            return kzo::testing::eventually([&] { return w.server->hits(kIssueForm) > 0; }, 3s, 50ms);
        },
        60s, 100ms))
        << monitor_log(r);
    const std::vector<kzo::testing::SeenRequest> seen = w.server->requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_NE(seen[0].target.find("template=crash.yml&title=KZO+crashed%3A+"), std::string::npos)
        << seen[0].target;
    EXPECT_NE(seen[0].target.find("&kind=crash&"), std::string::npos) << seen[0].target;
    EXPECT_NE(seen[0].target.find("&report="), std::string::npos);
    // Close ends the window and then the monitor.
    click(*w.display, window, 573, 512);
    EXPECT_TRUE(kzo::testing::eventually([&] { return window_gone(*w.display); }, 30s, 100ms));
    EXPECT_TRUE(monitor_ended(r));
    EXPECT_EQ(w.server->requests().size(), 1u);
}

TEST(CrashWindowProgram, CloseWithoutSendingSendsNothing) {
    KZO_SKIP_IN_SANITIZER();
    KZO_SKIP_WITHOUT_XVFB(true);
    World w;
    ASSERT_TRUE(w.ready());
    ProgramRun r = start_program(w.home.path(), w.display->name(), w.web(), "segv");
    const std::string window = crash_window(*w.display);
    ASSERT_FALSE(window.empty()) << "the report window never showed";
    ASSERT_TRUE(kzo::testing::eventually(
        [&] {
            click(*w.display, window, 573, 512);
            return kzo::testing::eventually([&] { return window_gone(*w.display); }, 3s, 50ms);
        },
        60s, 100ms));
    EXPECT_TRUE(monitor_ended(r));
    EXPECT_TRUE(w.server->requests().empty());
    EXPECT_TRUE(kzo::testing::eventually([&] { return reaped(r); }, 30s));
    bool report = false;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(r.data / "crashes", ec))
        report |= e.path().extension() == ".txt";
    EXPECT_TRUE(report) << "the report stays in crashes/";
}

TEST(CrashWindowProgram, EndAndRestartKillsTheFrozenProgramAndStartsItAgain) {
    KZO_SKIP_WITHOUT_XVFB(true);
    World w;
    ASSERT_TRUE(w.ready());
    ProgramRun r = start_program(w.home.path(), w.display->name(), w.web(), "stuck");
    const std::string window = crash_window(*w.display);
    ASSERT_FALSE(window.empty()) << "the report window never showed";
    EXPECT_FALSE(reaped(r)) << "the frozen program still runs";
    EXPECT_TRUE(kzo::testing::eventually(
        [&] {
            return monitor_log(r).find(
                       "OpenGL can't draw KZO here: the window froze for 9 s inside KZO_TEST_GL_STALL "
                       "as OpenGL drew; passed over from the next start") != std::string::npos;
        },
        30s, 50ms))
        << monitor_log(r);
    // The fourth slot reads "End and restart KZO" while it runs; the report must be there first.
    ASSERT_TRUE(kzo::testing::eventually(
        [&] {
            click(*w.display, window, 480, 512);
            return kzo::testing::eventually([&] { return reaped(r); }, 3s, 50ms);
        },
        60s, 100ms));
    ASSERT_TRUE(WIFSIGNALED(r.status));
    EXPECT_EQ(WTERMSIG(r.status), SIGKILL);
    EXPECT_TRUE(kzo::testing::eventually([&] { return fs::exists(r.data / "restarted"); }, 30s, 50ms));
    EXPECT_TRUE(kzo::testing::eventually([&] { return window_gone(*w.display); }, 30s, 100ms));
    EXPECT_TRUE(monitor_ended(r));
    EXPECT_TRUE(w.server->requests().empty());
}

std::size_t count(const std::string& text, std::string_view part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// The report held back while `busy` (the wait told once in the monitor's log, no window), shown once `free`
// has ended it; its Close ends the window and the monitor.
void expect_report_waits_while(const World& w, const ProgramRun& r, const std::string& busy,
                               const std::function<void()>& free) {
    const std::string waits = "crash monitor: the report waits: a full-screen app is on";
    ASSERT_TRUE(kzo::testing::eventually([&] { return count(monitor_log(r), waits) > 0; }, 60s, 50ms))
        << monitor_log(r);
    EXPECT_TRUE(window_gone(*w.display)) << "no window while " << busy;
    ASSERT_NO_FATAL_FAILURE(free());
    const std::string window = crash_window(*w.display);
    ASSERT_FALSE(window.empty()) << "the report window never showed";
    EXPECT_EQ(count(monitor_log(r), waits), 1u) << "the wait is told once";
    click(*w.display, window, 573, 512);
    EXPECT_TRUE(kzo::testing::eventually([&] { return window_gone(*w.display); }, 30s, 100ms));
    EXPECT_TRUE(monitor_ended(r));
}

TEST(CrashWindowProgram, TheReportWaitsWhileTheUserIsBusyAndShowsOnceFree) {
    KZO_SKIP_IN_SANITIZER();
    KZO_SKIP_WITHOUT_XVFB(true);
    World w;
    ASSERT_TRUE(w.ready());
    ProgramRun r = start_program(w.home.path(), w.display->name(), w.web(), "segv", true);
    expect_report_waits_while(w, r, "the user is busy", [&] { fs::remove(r.data / "busy"); });
}

std::string clipboard(const kzo::testing::XvfbDisplay& display) {
    auto text = display.run("xclip", {"-o", "-selection", "clipboard"});
    return text ? *text : std::string();
}

// No clipboard manager runs on the test's display: the monitor keeps the copy until another owner comes.
TEST(CrashWindowProgram, ACopiedReportStaysOnTheClipboardAfterClose) {
    KZO_SKIP_IN_SANITIZER();
    KZO_SKIP_WITHOUT_XVFB(true);
    KZO_SKIP_IF_MISSING("/usr/bin/xclip", "xclip");
    World w;
    ASSERT_TRUE(w.ready());
    ProgramRun r = start_program(w.home.path(), w.display->name(), w.web(), "segv");
    const std::string window = crash_window(*w.display);
    ASSERT_FALSE(window.empty()) << "the report window never showed";
    // "Copy report": the second slot of the button row, enabled once the report is written.
    std::string copied;
    ASSERT_TRUE(kzo::testing::eventually(
        [&] {
            click(*w.display, window, 247, 512);
            copied = clipboard(*w.display);
            return copied.find("KZO") != std::string::npos;
        },
        60s, 200ms))
        << monitor_log(r);
    click(*w.display, window, 573, 512);
    ASSERT_TRUE(kzo::testing::eventually([&] { return window_gone(*w.display); }, 30s, 100ms));
    ASSERT_TRUE(kzo::testing::eventually(
        [&] { return count(monitor_log(r), "the copied report stays on the clipboard") == 1; }, 30s, 50ms))
        << monitor_log(r);
    EXPECT_EQ(clipboard(*w.display), copied) << "the copy went with the window";
    // Another program's copy ends the wait, and the monitor with it.
    ASSERT_TRUE(w.display->run("xclip", {"-selection", "clipboard"}, std::string("something else")));
    EXPECT_TRUE(monitor_ended(r));
    EXPECT_EQ(clipboard(*w.display), "something else");
}

// The monitor's own reading: a player in full screen in front holds the report back until it leaves full
// screen.
TEST(CrashWindowProgram, TheReportWaitsWhileAFullScreenWindowIsInFront) {
    KZO_SKIP_IN_SANITIZER();
    KZO_SKIP_WITHOUT_XVFB(true);
    KZO_SKIP_IF_MISSING("/usr/bin/wmctrl", "wmctrl");
    KZO_SKIP_IF_MISSING("/usr/bin/xmessage", "xmessage (x11-utils)");
    World w;
    ASSERT_TRUE(w.ready());
    kzo::testing::ChildProcess player;
    ASSERT_TRUE(player.start({"/usr/bin/xmessage", "-title", "kzo-player", "playing"},
                             {"DISPLAY=" + w.display->name()}, w.home.path() / "player.out", std::nullopt,
                             false));
    auto fullscreen = [&](const char* change) {
        return w.display->run("wmctrl", {"-r", "kzo-player", "-b", change}).has_value();
    };
    ASSERT_TRUE(kzo::testing::eventually([&] { return fullscreen("add,fullscreen"); }, 30s, 100ms));
    ASSERT_TRUE(w.display->run("wmctrl", {"-a", "kzo-player"}));
    ProgramRun r =
        start_program(w.home.path(), w.display->name(), w.web(), "segv", false, KZO_CRASH_BUSY_PROGRAM);
    expect_report_waits_while(w, r, "the player is in full screen",
                              [&] { ASSERT_TRUE(fullscreen("remove,fullscreen")); });
    player.stop();
}

}  // namespace
}  // namespace kzo
