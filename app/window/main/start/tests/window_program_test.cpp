// The window program as a user meets it, under a private X display: it opens its window, takes downloads
// from the command line, hands a second start over to itself, starts hidden with the session, keeps its list
// and placement across an Exit, and moves on to llvmpipe when OpenGL draws no first frame.

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "app/window/base/window_namespace.hpp"
#include "app/window/main/start/tests/window_program_fixture.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "crash/client.hpp"
#include "platform/files/io_error.hpp"
#include "testing/nginx_server.hpp"

namespace kzo::window::start_testing {
namespace {

using namespace std::chrono_literals;
using kzo::testing::eventually;

TEST_F(WindowProgram, OpensItsWindowAndExitSavesTheList) {
    auto program = start();
    ASSERT_TRUE(program) << program.error();
    ASSERT_TRUE(wait_for_window()) << program->log();
    ASSERT_TRUE(wait_for_endpoint(static_cast<std::uint32_t>(program->pid()))) << program->log();
    // The access dump names the window as assistive technology hears it.
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(dump / "main.access.txt"); }, 30s));
    auto tree = platform::read_file(dump / "main.access.txt");
    ASSERT_TRUE(tree);
    EXPECT_NE(tree->find(kTitle), std::string::npos) << *tree;
    EXPECT_TRUE(wait_for_log("first frame drawn"));
    // What draws, named as the driver names itself, and why.
    const std::string started = log_text();
    const std::size_t drawing = started.find("drawing with OpenGL on ");
    ASSERT_NE(drawing, std::string::npos) << started;
    const std::string line = started.substr(drawing, started.find('\n', drawing) - drawing);
    EXPECT_TRUE(std::regex_match(
        line,
        std::regex(R"(drawing with OpenGL on .+ \(\d+\.\d.*\), \d+ ms after start \(the default here\))")))
        << line;
    // A download added just before the end is in the list the next start reads.
    add_later("http://127.0.0.1:9/exit-keeps-me.bin");
    exit_program(*program);
    EXPECT_TRUE(exited_with(*program, 0)) << program->log();
    auto list = platform::read_file(data / "downloads.json");
    ASSERT_TRUE(list);
    EXPECT_NE(list->find("exit-keeps-me.bin"), std::string::npos);
    EXPECT_NE(log_text().find("quitting"), std::string::npos);
}

TEST_F(WindowProgram, CloseBoxWithoutATrayEndsAndSavesTheList) {
    auto program = start();
    ASSERT_TRUE(program) << program.error();
    ASSERT_TRUE(wait_for_window()) << program->log();
    ASSERT_TRUE(wait_for_endpoint(static_cast<std::uint32_t>(program->pid()))) << program->log();
    add_later("http://127.0.0.1:9/close-keeps-me.bin");
    const std::string id = windows_titled(kTitle).front();
    // The window manager closes the active window on Alt+F4, as its close box does; a key typed through
    // XTEST can be lost while the window manager is busy, so it is typed again until the program ends.
    bool ended = false;
    for (int attempt = 0; attempt < 4 && !ended; ++attempt) {
        (void)display->run("xdotool", {"windowactivate", "--sync", id});
        (void)display->run("xdotool", {"key", "--clearmodifiers", "alt+F4"});
        ended = eventually([&] { return !program->running(); }, 15s);
    }
    ASSERT_TRUE(ended) << log_text();
    EXPECT_TRUE(exited_with(*program, 0));
    auto list = platform::read_file(data / "downloads.json");
    ASSERT_TRUE(list);
    EXPECT_NE(list->find("close-keeps-me.bin"), std::string::npos);
}

// Adds handed in one after the other while nobody touches the window are in the list file within seconds:
// a kill then loses none of the downloads the console was told "ok" for.
TEST_F(WindowProgram, ABurstOfAddsIsSavedWhileTheWindowSitsIdle) {
    auto program = start();
    ASSERT_TRUE(program) << program.error();
    ASSERT_TRUE(wait_for_window()) << program->log();
    ASSERT_TRUE(wait_for_endpoint(static_cast<std::uint32_t>(program->pid()))) << program->log();
    const std::vector<std::string> names{"burst-1.bin", "burst-2.bin", "burst-3.bin"};
    // Side by side, as a script's burst comes: they reach the window within a second of each other.
    std::vector<std::optional<int>> codes(names.size());
    std::vector<std::thread> adds;
    for (std::size_t i = 0; i < names.size(); ++i)
        adds.emplace_back([&, i] {
            codes[i] = run(kzo::testing::kProgram + "-cli",
                           {"add", "http://127.0.0.1:9/" + names[i], "--later", "-o", downloads.string()})
                           .exit_code;
        });
    for (std::thread& t : adds) t.join();
    ASSERT_EQ(codes, std::vector<std::optional<int>>(names.size(), 0));
    const auto all_saved = [&] {
        const auto list = platform::read_file(data / "downloads.json");
        return list && std::ranges::all_of(
                           names, [&](const std::string& n) { return list->find(n) != std::string::npos; });
    };
    EXPECT_TRUE(eventually(all_saved, 10s)) << log_text();
    ::kill(program->pid(), SIGKILL);
    EXPECT_TRUE(eventually([&] { return !program->running(); }, 30s));
    EXPECT_TRUE(all_saved());
}

TEST_F(WindowProgram, StopSignalsSaveTheListLikeExit) {
    for (int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        auto program = start();
        ASSERT_TRUE(program) << program.error();
        ASSERT_TRUE(wait_for_endpoint(static_cast<std::uint32_t>(program->pid()))) << program->log();
        ASSERT_TRUE(wait_for_log("first frame drawn"));
        const std::string name = "signal-" + std::to_string(signal) + ".bin";
        add_later("http://127.0.0.1:9/" + name);
        ::kill(program->pid(), signal);
        ASSERT_TRUE(eventually([&] { return !program->running(); }, 30s)) << program->log();
        EXPECT_TRUE(exited_with(*program, 0)) << program->log();
        auto list = platform::read_file(data / "downloads.json");
        ASSERT_TRUE(list);
        EXPECT_NE(list->find(name), std::string::npos);
        std::filesystem::remove(data / "logs" / "kzo.log");
    }
}

// The crash monitor keeps what the window was doing: a window killed from outside leaves an exit report that
// counts its downloads and queues and names the windows it had open.
TEST_F(WindowProgram, AKilledWindowLeavesAReportOfWhatItWasDoing) {
    auto program = start();
    ASSERT_TRUE(program) << program.error();
    ASSERT_TRUE(wait_for_endpoint(static_cast<std::uint32_t>(program->pid()))) << program->log();
    ASSERT_TRUE(wait_for_log("crash monitor ")) << log_text();
    add_later("http://127.0.0.1:9/kept-1.bin");
    add_later("http://127.0.0.1:9/kept-2.bin");
    // The state goes to the monitor at most every 2 s; the idle window's tick frames carry it there.
    std::this_thread::sleep_for(5s);
    ::kill(program->pid(), SIGKILL);
    ASSERT_TRUE(eventually([&] { return !program->running(); }, 30s));
    const auto report = [&] {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(data / "crashes", ec))
            if (entry.path().string().ends_with("-exit.txt"))
                return platform::read_file(entry.path()).value_or("");
        return std::string();
    };
    ASSERT_TRUE(eventually([&] { return !report().empty(); }, 30s)) << log_text();
    const std::string text = report();
    EXPECT_NE(text.find("\nDownloads: 2 (0 running), queues: 2\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nWindows open: main\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nDisplay scale: "), std::string::npos) << text;
}

// The crash monitors of this test's program (their command line names its data folder).
std::vector<pid_t> crash_monitors_of(const std::filesystem::path& data) {
    std::vector<pid_t> pids;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in(entry.path() / "cmdline");
        std::string line((std::istreambuf_iterator<char>(in)), {});
        std::ranges::replace(line, '\0', ' ');
        if (line.find(" --crash-monitor ") != std::string::npos &&
            line.find(" --data " + data.string() + " ") != std::string::npos)
            pids.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return pids;
}

// After OpenGL failed here, the crash report window does not draw with it again: the monitor's window
// takes Mesa's llvmpipe, as the program itself does.
TEST_F(WindowProgram, TheCrashWindowDrawsWithLlvmpipeWhereOpenGlFailed) {
    std::filesystem::create_directories(data);
    std::ofstream(data / "opengl-unfit.txt")
        << "no-first-frame\nOpenGL drew no first frame within 10 s\nwhen=" << std::time(nullptr)
        << "\ntries=1\n";
    auto program = start({}, {"KZO_CRASH_TEST=1"});
    ASSERT_TRUE(program) << program.error();
    ASSERT_TRUE(wait_for_endpoint(static_cast<std::uint32_t>(program->pid()))) << program->log();
    ASSERT_TRUE(wait_for_log("crash monitor ")) << log_text();
    send_show(data / "ipc.json", "crash-test:crash");
    ASSERT_TRUE(eventually([&] { return !program->running(); }, 30s));
    ASSERT_TRUE(wait_for_window("Kivo Download Manager crash report", false, 60s));
    const auto monitor_log = [&] { return platform::read_file(data / "logs" / "monitor.log").value_or(""); };
    EXPECT_TRUE(eventually(
        [&] {
            return monitor_log().find("crash window: drawing with OpenGL (Mesa's llvmpipe)") !=
                   std::string::npos;
        },
        30s))
        << monitor_log();
    EXPECT_TRUE(std::filesystem::exists(data / "opengl-unfit.txt")) << "the mark stays for the next start";
    for (pid_t pid : crash_monitors_of(data)) ::kill(pid, SIGKILL);
    EXPECT_TRUE(eventually([&] { return crash_monitors_of(data).empty(); }, 30s));
}

TEST_F(WindowProgram, CommandLineAddCompletesInTheWindow) {
    KZO_SKIP_WITHOUT_NGINX();
    auto nginx = kzo::testing::NginxServer::start();
    ASSERT_TRUE(nginx) << nginx.error();
    const std::string bytes = kzo::testing::random_bytes(3 * 1024 * 1024 + 17, 24);
    ASSERT_TRUE(platform::write_text_file(nginx->root() / "file.bin", bytes));
    auto program = start();
    ASSERT_TRUE(program) << program.error();
    ASSERT_TRUE(wait_for_endpoint(static_cast<std::uint32_t>(program->pid()))) << program->log();
    const auto added = run(kzo::testing::kProgram + "-cli",
                           {"add", nginx->url("/file.bin"), "--silent", "-o", downloads.string()});
    EXPECT_EQ(added.exit_code, 0) << added.out << added.err;
    const std::filesystem::path file = downloads / "file.bin";
    ASSERT_TRUE(eventually(
        [&] {
            auto got = platform::read_file(file);
            return got && got->size() == bytes.size();
        },
        60s, 50ms))
        << log_text();
    auto got = platform::read_file(file);
    ASSERT_TRUE(got);
    EXPECT_TRUE(*got == bytes) << "the downloaded file differs from the served one";
    EXPECT_NE(log_text().find("(from the command line)"), std::string::npos);
    // The row the user sees completes too (the list's cached rows follow the finished download).
    std::string row;
    EXPECT_TRUE(eventually(
        [&] {
            const std::string tree = platform::read_file(dump / "main.access.txt").value_or("");
            const std::size_t at = tree.find("list-item \"Web, file.bin");
            row = at == std::string::npos ? std::string() : tree.substr(at, tree.find('\n', at) - at);
            return row.find("Complete") != std::string::npos;
        },
        30s, 100ms))
        << row;
    exit_program(*program);
}

// Only "--cli" (or "--cli=" and a process id) and "--forget-sign-ins" as the first argument, or a whole
// crash monitor command line, choose another mode; anything else, a misspelt switch too, opens the window.
TEST_F(WindowProgram, AnyOtherArgumentOpensTheWindow) {
    const std::vector<std::vector<std::string>> cases = {
        {"--CLI"},
        {"--cli="},
        {"--cli=-1"},
        {"--Forget-Sign-Ins"},
        {"x", "--cli"},
        {"x", "--forget-sign-ins"},
        {"--no-such-option"},
        // An incomplete crash monitor command line.
        {"--crash-monitor", (home.path() / "m.sock").string(), "--data", data.string(), "--parent", "42x"},
        {"--crash-monitor", (home.path() / "m.sock").string(), "--parent", "42"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args.front() + (args.size() > 1 ? " " + args.back() : std::string()));
        auto program = start(args);
        ASSERT_TRUE(program) << program.error();
        ASSERT_TRUE(wait_for_window()) << program->log();
        ASSERT_TRUE(wait_for_endpoint(static_cast<std::uint32_t>(program->pid()))) << program->log();
        exit_program(*program);
        EXPECT_TRUE(exited_with(*program, 0)) << program->log();
        EXPECT_EQ(program->log().find("Usage:"), std::string::npos) << program->log();
    }
}

TEST_F(WindowProgram, SecondStartHandsOverExitsAndRaisesTheWindow) {
    auto program = start({}, {"KZO_TEST_RAISE=1"});
    ASSERT_TRUE(program) << program.error();
    ASSERT_TRUE(wait_for_window()) << program->log();
    ASSERT_TRUE(wait_for_endpoint(static_cast<std::uint32_t>(program->pid()))) << program->log();
    const std::string ours = windows_titled(kTitle).front();
    // The test mode opens the window without the focus.
    auto before = display->run("xdotool", {"getactivewindow"});
    EXPECT_TRUE(!before || before->find(ours) == std::string::npos);
    const auto second = run(kzo::testing::kProgram, {});
    EXPECT_EQ(second.exit_code, 0) << second.err;
    EXPECT_EQ(windows_titled(kTitle).size(), 1u) << "a second window opened";
    EXPECT_TRUE(eventually(
        [&] {
            auto active = display->run("xdotool", {"getactivewindow"});
            return active && active->find(ours) != std::string::npos;
        },
        20s, 100ms))
        << "the running window did not come forward";
    EXPECT_TRUE(program->running());
    exit_program(*program);
}

TEST_F(WindowProgram, SessionAndHostStartsAreHiddenUntilShown) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/startup", "started with the session: hidden"},
        {"/fromhost", "started from host: hidden"},
    };
    for (const auto& [switch_, line] : cases) {
        SCOPED_TRACE(switch_);
        auto program = start({switch_});
        ASSERT_TRUE(program) << program.error();
        ASSERT_TRUE(wait_for_endpoint(static_cast<std::uint32_t>(program->pid()))) << program->log();
        ASSERT_TRUE(wait_for_window()) << program->log();
        EXPECT_TRUE(wait_for_log(line));
        std::this_thread::sleep_for(1s);
        EXPECT_TRUE(windows_titled(kTitle, true).empty()) << "the hidden start shows its window";
        // A bare start of the program brings the window up.
        EXPECT_EQ(run(kzo::testing::kProgram, {}).exit_code, 0);
        EXPECT_TRUE(wait_for_window(kTitle, true, 20s)) << log_text();
        exit_program(*program);
        std::filesystem::remove(data / "logs" / "kzo.log");
    }
}

TEST_F(WindowProgram, StartSweepsWhatAnInterruptedSaveAndAnUpdateLeft) {
    std::filesystem::create_directories(data / "updates" / "1.0.2");
    const auto old_staging = data / ".downloads.json.4321-7.plimb_tmp";
    const auto young_staging = data / ".downloads.json.4321-8.plimb_tmp";
    ASSERT_TRUE(platform::write_text_file(old_staging, "{"));
    ASSERT_TRUE(platform::write_text_file(young_staging, "{"));
    std::filesystem::last_write_time(old_staging, std::filesystem::file_time_type::clock::now() - 2h);
    auto program = start();
    ASSERT_TRUE(program) << program.error();
    ASSERT_TRUE(wait_for_log("removed 1 staging file(s) an interrupted save left")) << log_text();
    // The start's line names the build by its source revision, as the crash session's commit does.
    EXPECT_NE(
        log_text().find("Kivo Download Manager 1.0.1 (" + std::string(crash::build_commit()) + ") starting"),
        std::string::npos)
        << log_text();
    EXPECT_FALSE(std::filesystem::exists(old_staging));
    EXPECT_TRUE(std::filesystem::exists(young_staging)) << "a save that may still run lost its file";
    EXPECT_FALSE(std::filesystem::exists(data / "updates"));
    exit_program(*program);
}

// A command channel that cannot open leaves the window running without it, and its log says why, as the
// server's does.
TEST_F(WindowProgram, ACommandChannelThatCannotOpenIsLogged) {
    const auto endpoint = data / "ipc.json";
    std::filesystem::create_directories(endpoint);  // a folder at the name: the safe save refuses it
    auto program = start();
    ASSERT_TRUE(program) << program.error();
    ASSERT_TRUE(wait_for_log("first frame drawn")) << log_text();
    EXPECT_NE(log_text().find("The command channel could not open: cannot save " + endpoint.string() + ": " +
                              platform::os_error_text(EISDIR) + "; the original file was not changed"),
              std::string::npos)
        << log_text();
    program->stop();
    EXPECT_TRUE(std::filesystem::is_directory(endpoint));
}

// A window that cannot open ends the start with "Error: " and the reason on standard error, status 1.
TEST_F(WindowProgram, AStartWithoutADisplayEndsWithAnErrorLine) {
    auto result = run_without_a_display();
    ASSERT_TRUE(result) << result.error().text;
    EXPECT_EQ(result->exit_code, 1) << result->err;
    EXPECT_TRUE(result->err.starts_with("Error: GLFW cannot start: ")) << result->err;
    EXPECT_TRUE(result->err.ends_with("\n")) << result->err;
}

// A folder at the log's name is the user's: it stays, the start goes on without a log (here to its missing
// display) and says so on standard error, as the server does.
TEST_F(WindowProgram, AFolderAtTheLogsNameIsToldAndTheStartGoesOnWithoutALog) {
    const auto log = data / "logs" / "kzo.log";
    std::filesystem::create_directories(log);
    auto result = run_without_a_display();
    ASSERT_TRUE(result) << result.error().text;
    EXPECT_NE(result->err.find("The log " + log.string() +
                               " can't be kept: a folder, not a file. This run keeps no log.\n"),
              std::string::npos)
        << result->err;
    EXPECT_NE(result->err.find("Error: GLFW cannot start: "), std::string::npos) << result->err;
    EXPECT_TRUE(std::filesystem::is_directory(log));
}

TEST_F(WindowProgram, ExitWithNothingRunningEndsAtOnce) {
    const auto result = run(kzo::testing::kProgram, {"/exit"});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_TRUE(windows_titled(kTitle).empty());
    EXPECT_FALSE(std::filesystem::exists(data / "downloads.json"));
}

TEST_F(WindowProgram, NoFirstFrameMovesOnToLlvmpipe) {
    auto program = start({}, {"KZO_TEST_NO_FIRST_FRAME=opengl"});
    ASSERT_TRUE(program) << program.error();
    ASSERT_TRUE(wait_for_log("drawing with OpenGL")) << program->log();
    // Ten seconds without a first frame: the failure is kept and the program starts again.
    ASSERT_TRUE(eventually([&] { return !program->running(); }, 40s)) << program->log();
    EXPECT_TRUE(exited_with(*program, 1));
    ASSERT_TRUE(wait_for_log("drawing with OpenGL (Mesa's llvmpipe)")) << log_text();
    EXPECT_TRUE(wait_for_log("first frame drawn"));
    const std::string log = log_text();
    EXPECT_NE(log.find("OpenGL drew no first frame within 10 s"), std::string::npos) << log;
    EXPECT_NE(log.find("starting KZO again"), std::string::npos);
    EXPECT_NE(log.find("OpenGL failed here before"), std::string::npos);
    auto record = platform::read_file(data / "opengl-unfit.txt");
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->starts_with("no-first-frame\n")) << *record;
    EXPECT_FALSE(std::filesystem::exists(data / "opengl-starting"));
    // The program started again on its own: it ends as any running instance does.
    ASSERT_NO_FATAL_FAILURE(exit_restarted(*program));
}

TEST_F(WindowProgram, LostContextStartsAgainAndASecondLossMovesOnToLlvmpipe) {
    auto program = start({}, {"KZO_TEST_LOSE_CONTEXT=opengl"});
    ASSERT_TRUE(program) << program.error();
    ASSERT_TRUE(wait_for_endpoint(static_cast<std::uint32_t>(program->pid()))) << program->log();
    add_later("http://127.0.0.1:9/kept-through-the-loss.bin");
    // The first loss: the list is saved, the program starts again with the same renderer and loses it again
    // (the test hook), and the second loss within ten minutes passes OpenGL over.
    ASSERT_TRUE(eventually([&] { return !program->running(); }, 40s)) << program->log();
    EXPECT_TRUE(exited_with(*program, 1));
    ASSERT_TRUE(wait_for_log("drawing with OpenGL (Mesa's llvmpipe)", 90s)) << log_text();
    EXPECT_TRUE(wait_for_log("first frame drawn"));
    const std::string log = log_text();
    EXPECT_NE(log.find("OpenGL: the OpenGL context was lost (test)"), std::string::npos) << log;
    EXPECT_NE(log.find("OpenGL can't draw KZO here: the OpenGL context was lost (test), twice within 10 "
                       "minutes; passed over from the next start"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("OpenGL failed here before"), std::string::npos);
    auto record = platform::read_file(data / "opengl-unfit.txt");
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->starts_with("lost-twice\n")) << *record;
    EXPECT_TRUE(std::filesystem::exists(data / "opengl-lost"));
    // Nothing was lost with the context: the download added before it is in the new copy's list.
    ASSERT_NO_FATAL_FAILURE(exit_restarted(*program));
    auto list = platform::read_file(data / "downloads.json");
    ASSERT_TRUE(list);
    EXPECT_NE(list->find("kept-through-the-loss.bin"), std::string::npos);
}

std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Every copy the program started of itself has ended: they, and their crash monitors, became children of
// this test (a subreaper); those that ended are reaped here.
bool all_copies_ended() {
    bool ended = true;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in(entry.path() / "stat");
        std::string stat((std::istreambuf_iterator<char>(in)), {});
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos || stat.find("(kivodownloadman)") == std::string::npos) continue;
        char state = 0;
        long parent = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %ld", &state, &parent) != 2) continue;
        if (parent != ::getpid()) continue;
        if (state == 'Z')
            ::waitpid(static_cast<pid_t>(std::stol(name)), nullptr, 0);
        else
            ended = false;
    }
    return ended;
}

// OpenGL that cannot start just after the card was lost is excused, not remembered: the copy started to
// draw with llvmpipe must still take llvmpipe, or each copy tries OpenGL again and starts another.
TEST_F(WindowProgram, AFailedStartJustAfterALostCardSwitchesToLlvmpipeOnce) {
    std::filesystem::create_directories(data);
    std::ofstream(data / "opengl-lost") << std::time(nullptr);
    auto program = start({}, {"KZO_TEST_FAIL_START=opengl"});
    ASSERT_TRUE(program) << program.error();
    ASSERT_TRUE(eventually([&] { return !program->running(); }, 40s)) << program->log();
    EXPECT_TRUE(exited_with(*program, 1));
    ASSERT_TRUE(wait_for_log("drawing with OpenGL (Mesa's llvmpipe)", 60s)) << log_text();
    ASSERT_TRUE(wait_for_log("first frame drawn")) << log_text();
    const std::string log = log_text();
    EXPECT_EQ(count_of(log, "starting KZO again"), 1u) << log;
    EXPECT_EQ(count_of(log, "drawing with OpenGL\n"), 1u) << log;
    EXPECT_NE(log.find("kzo_app::renderer: OpenGL didn't start just after the graphics card was lost "
                       "(its driver may still be resetting): not remembered, tried again at the next start"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("OpenGL failed here before"), std::string::npos) << log;
    ASSERT_NO_FATAL_FAILURE(exit_restarted(*program));
}

// An OpenGL older than 3.0 is kept as too old and the program starts again with llvmpipe; there, with no
// renderer left to try, it draws all the same.
TEST_F(WindowProgram, AnOpenGlOlderThanThreeMovesOnToLlvmpipe) {
    auto program = start({}, {"KZO_TEST_GL_VERSION=2.1"});
    ASSERT_TRUE(program) << program.error();
    ASSERT_TRUE(eventually([&] { return !program->running(); }, 40s)) << program->log();
    EXPECT_TRUE(exited_with(*program, 1));
    ASSERT_TRUE(wait_for_log("drawing with OpenGL (Mesa's llvmpipe)", 60s)) << log_text();
    ASSERT_TRUE(wait_for_log("first frame drawn")) << log_text();
    const std::string log = log_text();
    EXPECT_EQ(count_of(log, "starting KZO again"), 1u) << log;
    EXPECT_NE(log.find(" says it is 2.1\n"), std::string::npos) << log;
    EXPECT_NE(log.find("OpenGL can't draw KZO here: OpenGL 2.1 is older than 3.0 ("), std::string::npos)
        << log;
    EXPECT_NE(log.find("OpenGL 2.1 is older than 3.0: it may draw KZO wrong, but nothing else could start"),
              std::string::npos)
        << log;
    auto record = platform::read_file(data / "opengl-unfit.txt");
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->starts_with("too-old\nOpenGL 2.1 is older than 3.0 (")) << *record;
    EXPECT_FALSE(std::filesystem::exists(data / "opengl-starting"));
    ASSERT_NO_FATAL_FAILURE(exit_restarted(*program));
}

// Software, chosen in View -> Draw with and saved, draws the next start and says why; a start that names
// a renderer still draws with that one.
TEST_F(WindowProgram, TheSavedSoftwareChoiceDrawsUnlessTheStartNamesARenderer) {
    model::Settings settings = model::default_settings();
    settings.software_renderer_asked = true;
    write_list(data, settings);
    const auto drawing_line = [&](std::size_t from) {
        const std::string log = log_text();
        const std::size_t at = log.find("drawing with OpenGL", from);
        return at == std::string::npos ? std::string() : log.substr(at, log.find('\n', at) - at);
    };
    {
        auto program = start();
        ASSERT_TRUE(program) << program.error();
        ASSERT_TRUE(wait_for_log("first frame drawn")) << log_text();
        const std::string line = drawing_line(log_text().find("drawing with OpenGL (Mesa's llvmpipe) on "));
        EXPECT_TRUE(line.ends_with(" ms after start (chosen in View \u2192 Draw with)")) << log_text();
        exit_program(*program);
        EXPECT_TRUE(exited_with(*program, 0)) << program->log();
    }
    const std::size_t before = log_text().size();
    auto program = start({"/renderer", "opengl"});
    ASSERT_TRUE(program) << program.error();
    ASSERT_TRUE(
        eventually([&] { return log_text().find("first frame drawn", before) != std::string::npos; }, 60s))
        << log_text();
    const std::string line = drawing_line(log_text().find("drawing with OpenGL on ", before));
    EXPECT_TRUE(line.ends_with("(the testing override (/renderer, KZO_RENDERER))")) << log_text();
    exit_program(*program);
}

// The slow-start hook delays the app's making by what it says, and the first frame still comes.
TEST_F(WindowProgram, ASlowStartIsSaidAndStillDraws) {
    auto program = start({}, {"KZO_TEST_SLOW_START=+250"});
    ASSERT_TRUE(program) << program.error();
    ASSERT_TRUE(wait_for_log("first frame drawn")) << log_text();
    EXPECT_NE(log_text().find("kzo_app::start: testing: making the app 250 ms slower\n"), std::string::npos)
        << log_text();
    exit_program(*program);
    EXPECT_TRUE(exited_with(*program, 0)) << program->log();
}

// A name in a script no interface font has (Mongolian, which no script list covers either) is looked up
// on the system once, and the log says what came of it, once however often the row draws.
TEST_F(WindowProgram, ACharacterNoInterfaceFontHasIsLookedUpOnceAndSaid) {
    auto program = start();
    ASSERT_TRUE(program) << program.error();
    ASSERT_TRUE(wait_for_log("first frame drawn")) << log_text();
    add_later("http://127.0.0.1:9/%E1%A0%A0%E1%A0%A1.bin");
    // The fonts lines that name the character.
    const auto said = [&] {
        std::istringstream lines(log_text());
        int count = 0;
        for (std::string line; std::getline(lines, line);)
            count += line.find("kzo_ui::text: fonts: ") != std::string::npos &&
                     line.find("U+1820") != std::string::npos;
        return count;
    };
    ASSERT_TRUE(eventually([&] { return said() > 0; }, 30s)) << log_text();
    const std::string text = log_text();
    EXPECT_TRUE(text.find("kzo_ui::text: fonts: U+1820 from the system's ") != std::string::npos ||
                text.find("kzo_ui::text: fonts: no font on this system has U+1820\n") != std::string::npos)
        << text;
    // More rows and frames ask for it again; the answer is kept.
    add_later("http://127.0.0.1:9/%E1%A0%A0-again.bin");
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(dump / "main.access.txt"); }, 30s));
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(said(), 1) << log_text();
    exit_program(*program);
}

// Where neither renderer starts, the program switches once, records both failures and ends saying so.
TEST_F(WindowProgram, WhenNoRendererStartsBothFailuresAreKeptAndTheProgramEnds) {
    auto program = start({}, {"KZO_TEST_FAIL_START=1"});
    ASSERT_TRUE(program) << program.error();
    ASSERT_TRUE(eventually([&] { return !program->running(); }, 40s)) << program->log();
    ASSERT_TRUE(eventually(all_copies_ended, 60s)) << log_text();
    const std::string log = log_text();
    EXPECT_EQ(count_of(log, "starting KZO again"), 1u) << log;
    EXPECT_NE(log.find("OpenGL (Mesa's llvmpipe) didn't start: the renderer refused to start (test)"),
              std::string::npos)
        << log;
    EXPECT_TRUE(std::filesystem::exists(data / "opengl-unfit.txt"));
    EXPECT_TRUE(std::filesystem::exists(data / "llvmpipe-failed.txt"));
}

// The saved placement, as the settings keep it: {"window": [x, y, width, height], "window_maximized": ...}.
std::string settings_member(const std::string& list, const std::string& key) {
    const std::size_t at = list.find("\"" + key + "\":");
    if (at == std::string::npos) return {};
    std::size_t end = list.find_first_of(",}", at);
    if (list[list.find_first_not_of(" ", at + key.size() + 3)] == '[') end = list.find(']', at) + 1;
    return list.substr(at, end - at);
}

TEST_F(WindowProgram, PlacementAndMaximisedStateComeBack) {
    // The inner area's corner on the screen.
    auto corner_of = [&](const std::string& id) {
        auto info = display->run("xwininfo", {"-id", id});
        if (!info) return std::pair{-1, -1};
        return std::pair{std::stoi(info->substr(info->find("Absolute upper-left X:") + 22)),
                         std::stoi(info->substr(info->find("Absolute upper-left Y:") + 22))};
    };
    std::pair<int, int> moved_to;
    {
        auto program = start({}, {}, false);
        ASSERT_TRUE(program) << program.error();
        ASSERT_TRUE(wait_for_window(kTitle, true)) << program->log();
        const std::string id = windows_titled(kTitle, true).front();
        // Nothing saved yet: the first window's own size, however wide the screen.
        auto first = display->run("xdotool", {"getwindowgeometry", id});
        ASSERT_TRUE(first);
        EXPECT_NE(first->find("Geometry: 930x470"), std::string::npos) << *first;
        ASSERT_TRUE(display->run("xdotool", {"windowsize", "--sync", id, "700", "400"}));
        ASSERT_TRUE(display->run("xdotool", {"windowmove", "--sync", id, "120", "90"}));
        std::this_thread::sleep_for(1500ms);
        moved_to = corner_of(id);
        exit_program(*program);
    }
    auto list = platform::read_file(data / "downloads.json");
    ASSERT_TRUE(list);
    const std::string saved = settings_member(*list, "window");
    EXPECT_NE(saved.find("700"), std::string::npos) << saved;
    EXPECT_NE(saved.find("400"), std::string::npos) << saved;
    {
        auto program = start({}, {}, false);
        ASSERT_TRUE(program) << program.error();
        ASSERT_TRUE(wait_for_window(kTitle, true)) << program->log();
        const std::string id = windows_titled(kTitle, true).front();
        auto geometry = display->run("xdotool", {"getwindowgeometry", id});
        ASSERT_TRUE(geometry);
        EXPECT_NE(geometry->find("Geometry: 700x400"), std::string::npos) << *geometry;
        // Where it was left, not a title bar higher.
        EXPECT_EQ(corner_of(id), moved_to);
        // A double click on the window manager's title bar, just above the window, maximises it.
        auto info = display->run("xwininfo", {"-id", id});
        ASSERT_TRUE(info);
        const int top = std::stoi(info->substr(info->find("Absolute upper-left Y:") + 22));
        const int left = std::stoi(info->substr(info->find("Absolute upper-left X:") + 22));
        ASSERT_TRUE(
            display->run("xdotool", {"mousemove", std::to_string(left + 200), std::to_string(top - 10),
                                     "click", "--repeat", "2", "--delay", "80", "1"}));
        ASSERT_TRUE(eventually(
            [&] {
                auto l = platform::read_file(data / "downloads.json");
                return l && settings_member(*l, "window_maximized").find("true") != std::string::npos;
            },
            20s, 100ms))
            << "the maximised state was not kept";
        exit_program(*program);
    }
    auto program = start({}, {}, false);
    ASSERT_TRUE(program) << program.error();
    ASSERT_TRUE(wait_for_window(kTitle, true)) << program->log();
    const std::string id = windows_titled(kTitle, true).front();
    EXPECT_TRUE(eventually(
        [&] {
            auto state = display->run("xprop", {"-id", id, "_NET_WM_STATE"});
            return state && state->find("_NET_WM_STATE_MAXIMIZED_VERT") != std::string::npos;
        },
        20s, 100ms));
    exit_program(*program);
}

// KZO_TEST_SCREEN places the windows of any run as on a screen of that size, also outside the test mode and
// a test program: Add URL opens inside the top-left 600 x 400 pixels of the larger display.
TEST_F(WindowProgram, TheTestScreenSizePlacesTheWindowsOfAnyRun) {
    auto program = start({}, {"KZO_TEST_PROGRAM=", "KZO_TEST_SCREEN= 600 x 400 "}, false);
    ASSERT_TRUE(program) << program.error();
    ASSERT_TRUE(wait_for_window(kTitle, true)) << program->log();
    ASSERT_TRUE(open_add_url()) << log_text();
    ASSERT_TRUE(wait_for_window(kAddUrlTitle, true)) << log_text();
    const std::string dialog = windows_titled(kAddUrlTitle, true).front();
    WindowGeometry at;
    // Where it settles once the window manager has mapped it.
    ASSERT_TRUE(eventually(
        [&] {
            const WindowGeometry now = window_geometry(dialog).value_or(WindowGeometry{});
            const bool still = now.x == at.x && now.y == at.y && now.width == at.width && now.width > 0;
            at = now;
            return still;
        },
        20s, 300ms));
    EXPECT_GE(at.x, 0);
    EXPECT_LE(at.x + at.width, 600) << at.x << " + " << at.width;
    EXPECT_LE(at.y + at.height, 400) << at.y << " + " << at.height;
    exit_program(*program);
}

// A new interface size reaches the windows open at the time: the Add URL window keeps its size in points
// (its pixels grow by the step), and the main window cannot be made smaller than 600 x 300 points at it.
TEST_F(WindowProgram, OpenWindowsTakeANewInterfaceSize) {
    auto program = start();
    ASSERT_TRUE(program) << program.error();
    ASSERT_TRUE(wait_for_log("first frame drawn")) << log_text();
    ASSERT_TRUE(wait_for_endpoint(static_cast<std::uint32_t>(program->pid()))) << program->log();
    ASSERT_TRUE(open_add_url()) << log_text();
    ASSERT_TRUE(wait_for_window(kAddUrlTitle, true)) << log_text();
    const std::string dialog = windows_titled(kAddUrlTitle, true).front();
    const auto size = [&](const std::string& id) {
        const WindowGeometry g = window_geometry(id).value_or(WindowGeometry{});
        return std::pair{g.width, g.height};
    };
    std::pair<int, int> before;
    ASSERT_TRUE(eventually(
        [&] {
            const auto now = size(dialog);
            const bool still = now == before && now.first > 0;
            before = now;
            return still;
        },
        20s, 300ms));
    send_show(data / "ipc.json", "zoom:1.5");
    ASSERT_TRUE(wait_for_log("interface size 150%", 20s)) << log_text();
    const std::pair<int, int> wanted{static_cast<int>(std::lround(before.first * 1.5)),
                                     static_cast<int>(std::lround(before.second * 1.5))};
    EXPECT_TRUE(eventually([&] { return size(dialog) == wanted; }, 20s))
        << size(dialog).first << "x" << size(dialog).second << " from " << before.first << "x"
        << before.second;

    const std::string main_id = windows_titled(kTitle, true).front();
    ASSERT_TRUE(display->run("xdotool", {"windowsize", main_id, "300", "200"}));
    EXPECT_TRUE(eventually(
        [&] {
            return size(main_id) == std::pair{900, 450};
        },
        20s))
        << size(main_id).first << "x" << size(main_id).second;
    exit_program(*program);
}

}  // namespace
}  // namespace kzo::window::start_testing
