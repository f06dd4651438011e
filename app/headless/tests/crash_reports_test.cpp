// The headless server with its crash monitor: a crash, an abort or a panic leaves a report, a stop leaves
// none, and a kill from outside leaves the report of a vanished program.
#include <signal.h>
#include <sys/wait.h>

#include <fstream>

#include "ipc/client.hpp"
#include "testing/headless_process.hpp"

namespace kzo::headless {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using kzo::testing::eventually;

// Nothing is cached between calls: each helper reads the crash folder or a log under the data
// folder afresh. A test can therefore delete those folders between rounds, and has to when it runs
// several servers, because the data folder stays the same for the whole test.
class HeadlessCrashReports : public testing::ServerFixture {
  protected:
    HeadlessCrashReports() : ServerFixture("headless-crash") {}

    std::vector<fs::path> crash_files() {
        std::vector<fs::path> out;
        std::error_code ec;
        // With the error code, a missing crash folder gives an empty list instead of an exception,
        // so "no folder" and "no report" look alike to the tests.
        for (const auto& e : fs::directory_iterator(data / "crashes", ec)) out.push_back(e.path());
        // Directory order is unspecified. The tests index the result and count on the .dmp file
        // sorting before the report beside it.
        std::sort(out.begin(), out.end());
        return out;
    }
    std::string monitor_log() {
        std::ifstream in(data / "logs" / "monitor.log");
        // A log that does not exist yet reads as an empty string, so callers can poll before the
        // monitor has written anything.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The monitor's process id from its first log line.
    pid_t monitor_pid() {
        // Stays 0 when the line does not show up within 20 s. That is no process to wait for:
        // waitpid and kill both take 0 as the caller's own process group.
        pid_t pid = 0;
        eventually(
            [&] {
                std::string log = monitor_log();
                auto at = log.find("crash monitor (process ");
                if (at == std::string::npos) return false;
                // 23 is the length of "crash monitor (process ", so the rest starts at the digits.
                // stol stops at the first character that is no digit: "4321) ..." gives 4321.
                pid = static_cast<pid_t>(std::stol(log.substr(at + 23)));
                return true;
            },
            20s);
        return pid;
    }
    // The test process reaps what its servers leave (it is their subreaper).
    bool gone(pid_t pid) {
        // Reaping comes first: an ended child that nobody has waited for still exists for kill, so
        // the check below alone would report it as alive. WNOHANG returns 0 at once while it runs,
        // which lets eventually() poll this.
        if (::waitpid(pid, nullptr, WNOHANG) == pid) return true;
        // Signal 0 sends nothing and only asks whether the process exists. Only ESRCH means it is
        // gone; another error, such as EPERM, comes from a process that is still there.
        return ::kill(pid, 0) != 0 && errno == ESRCH;
    }
    // Reads the server's log, not the monitor's: the line is the server's side of the connection.
    // Tests wait for it before they crash, kill or stop the server, so that the monitor is already
    // in place.
    bool monitor_listening() {
        std::ifstream in(data / "logs" / "kzo.log");
        std::string log(std::istreambuf_iterator<char>(in), {});
        return log.find("kzo_crash::client: crash monitor") != std::string::npos;
    }
};

// The monitor's switches count in any order, not only when "--crash-monitor" comes first: this one, told a
// parent that is not its own, refuses to serve.
TEST_F(HeadlessCrashReports, TheMonitorsSwitchesAreFoundInAnyOrder) {
    const fs::path socket = home.path() / "m.sock";
    // The real parent is the test process, so the claimed parent 1 cannot match. "--crash-monitor"
    // stands behind two other switches on purpose.
    auto run = run_program({"--data", data.string(), "--parent", "1", "--crash-monitor", socket.string()});
    EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
    EXPECT_NE(monitor_log().find("crash monitor: process 1 is not its parent"), std::string::npos)
        << monitor_log();
    EXPECT_FALSE(fs::exists(socket));
}

TEST_F(HeadlessCrashReports, ACrashTestLeavesItsReport) {
    // Each pair is the value for KZO_TEST_CRASH and the ending of the report's name: a bad access
    // and an abort both count as a crash, a panic has an ending of its own.
    const std::pair<const char*, const char*> cases[] = {
        {"segv", "-crash"}, {"abort", "-crash"}, {"panic", "-panic"}};
#if defined(__SANITIZE_ADDRESS__)
    // The address sanitizer takes the bad access itself, and dumping a sanitized process (its shadow memory
    // mapped) can outlast the wait under load: the release tree runs these cases.
    GTEST_SKIP() << "the sanitizer build stops the faults before the crash handler";
#endif
    for (const auto& [what, suffix] : cases) {
        // Both folders are cleared for each case. An old report would break the count of two, and
        // an old monitor.log could make monitor_pid() return the previous round's process, which
        // is long gone.
        fs::remove_all(data / "crashes");
        fs::remove_all(data / "logs");
        auto server = start_server({}, {"KZO_OFFSCREEN=1", std::string("KZO_TEST_CRASH=") + what});
        ASSERT_TRUE(server) << server.error();
        // There is no wait for the endpoint here: the server fails while it starts and may never
        // offer one.
        ASSERT_TRUE(eventually([&] { return !server->running(); }, 60s)) << server->log();
        EXPECT_TRUE(WIFSIGNALED(*server->wait_status())) << what;
        pid_t monitor = monitor_pid();
        ASSERT_GT(monitor, 0);
        // The report is complete only once the monitor has ended, which can be well after the
        // server died. Looking at the folder earlier could find it half filled.
        ASSERT_TRUE(eventually([&] { return gone(monitor); }, 30s)) << what;
        std::vector<fs::path> files = crash_files();
        ASSERT_EQ(files.size(), 2u) << what << "\n" << monitor_log();
        EXPECT_EQ(files[0].extension(), ".dmp");
        // stem() drops the extension, so a name such as "x-crash.txt" is compared as "x-crash".
        EXPECT_TRUE(files[1].stem().string().ends_with(suffix)) << files[1];
        std::ifstream in(files[1]);
        std::string report(std::istreambuf_iterator<char>(in), {});
        EXPECT_NE(report.find("starting without a window"), std::string::npos) << report;
        EXPECT_NE(report.find("Downloads: 0 (0 running), queues: "), std::string::npos) << report;
        EXPECT_NE(monitor_log().find("KZO crashed: " + files[1].string()), std::string::npos);
    }
}

TEST_F(HeadlessCrashReports, TheCrashTestRequestFailsAsAskedUnderItsSwitch) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer build stops the faults before the crash handler";
#endif
    const std::pair<const char*, const char*> cases[] = {
        {"crash", "-crash"}, {"abort", "-crash"}, {"panic", "-panic"}, {"device-lost", "-panic"}};
    ipc::ClientOptions to_server;
    // The client finds the server through the endpoint file in the test's data folder, so the
    // request reaches this server and no other one on the machine.
    to_server.endpoint_file = data / "ipc.json";
    for (const auto& [mode, suffix] : cases) {
        fs::remove_all(data / "crashes");
        fs::remove_all(data / "logs");
        auto server = start_server({}, {"KZO_CRASH_TEST=1"});
        ASSERT_TRUE(server) << server.error();
        ASSERT_TRUE(wait_for_endpoint(server->pid())) << server->log();
        // An endpoint alone is not enough: a crash asked for before the monitor listens could
        // leave no report.
        ASSERT_TRUE(eventually([&] { return monitor_listening(); }, 20s)) << server->log();
        ipc::IpcRequest request;
        // The mode travels in the field "show", as in "crash-test:abort". The result of sending is
        // dropped because the server may die before it answers.
        request.show = std::string("crash-test:") + mode;
        (void)ipc::send_ipc_request(request, std::nullopt, to_server);
        ASSERT_TRUE(eventually([&] { return !server->running(); }, 60s)) << mode << "\n" << server->log();
        EXPECT_TRUE(WIFSIGNALED(*server->wait_status())) << mode;
        pid_t monitor = monitor_pid();
        ASSERT_TRUE(eventually([&] { return gone(monitor); }, 30s)) << mode;
        std::vector<fs::path> files = crash_files();
        ASSERT_EQ(files.size(), 2u) << mode << "\n" << monitor_log();
        EXPECT_TRUE(files[1].stem().string().ends_with(suffix)) << files[1];
        std::ifstream in(data / "logs" / "kzo.log");
        std::string log(std::istreambuf_iterator<char>(in), {});
        // The request has to be in the log although the process died right after it, so the line
        // must be written out before the failure.
        EXPECT_NE(log.find(std::string("crash test: ") + mode), std::string::npos) << log;
    }

    // Without the switch the request changes nothing.
    fs::remove_all(data / "crashes");
    auto server = start_server();
    ASSERT_TRUE(server) << server.error();
    ASSERT_TRUE(wait_for_endpoint(server->pid())) << server->log();
    ASSERT_TRUE(eventually([&] { return monitor_listening(); }, 20s));
    ipc::IpcRequest request;
    request.show = "crash-test:crash";
    EXPECT_TRUE(ipc::send_ipc_request(request, std::nullopt, to_server));
    // That nothing happens cannot be polled for, so a crash taken by mistake gets 300 ms to show.
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(server->running());
    ASSERT_EQ(::kill(server->pid(), SIGTERM), 0);
    ASSERT_TRUE(eventually([&] { return !server->running(); }, 60s));
    EXPECT_TRUE(crash_files().empty());
}

TEST_F(HeadlessCrashReports, ACrashTestStallHoldsTheServingLoopOnceThenItGoesOn) {
    auto server = start_server({}, {"KZO_CRASH_TEST=1"});
    ASSERT_TRUE(server) << server.error();
    ASSERT_TRUE(wait_for_endpoint(server->pid())) << server->log();
    ipc::ClientOptions to_server;
    to_server.endpoint_file = data / "ipc.json";
    ipc::IpcRequest request;
    // The last part is the length of the stall in seconds: 1 here, which the log line awaited
    // below repeats as "waits 1 s".
    request.show = "crash-test:hidden-stall:1";
    ASSERT_TRUE(ipc::send_ipc_request(request, std::nullopt, to_server));
    auto log = [&] {
        std::ifstream in(data / "logs" / "kzo.log");
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    ASSERT_TRUE(eventually(
        [&] {
            return log().find("crash test: the window thread waits 1 s, running nothing") !=
                   std::string::npos;
        },
        20s))
        << log();
    std::string text = log();
    // A missing request line fails too: find() then returns npos, the largest value, which is not
    // less than any position.
    EXPECT_LT(text.find("crash test: hidden-stall:1"), text.find("the window thread waits 1 s"));
    // It still answers, and stops cleanly.
    ipc::IpcRequest again;
    again.show = "crash-test:no-such-mode";
    EXPECT_TRUE(ipc::send_ipc_request(again, std::nullopt, to_server));
    ASSERT_EQ(::kill(server->pid(), SIGTERM), 0);
    ASSERT_TRUE(eventually([&] { return !server->running(); }, 60s));
    EXPECT_TRUE(WIFEXITED(*server->wait_status()) && WEXITSTATUS(*server->wait_status()) == 0);
    EXPECT_TRUE(crash_files().empty());
    // The search in the fresh log starts one character after the first hit, so only a second stall
    // can match.
    EXPECT_EQ(log().find("the window thread waits 1 s", text.find("the window thread waits 1 s") + 1),
              std::string::npos);
}

TEST_F(HeadlessCrashReports, TheCrashTestNeedsTheOffscreenMode) {
    // The same variable as in ACrashTestLeavesItsReport, but without KZO_OFFSCREEN=1, so the
    // server has to come up and stay up.
    auto server = start_server({}, {"KZO_TEST_CRASH=segv"});
    ASSERT_TRUE(server) << server.error();
    ASSERT_TRUE(wait_for_endpoint(server->pid())) << server->log();
    ASSERT_TRUE(eventually([&] { return monitor_listening(); }, 20s));
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(server->running());
    ASSERT_EQ(::kill(server->pid(), SIGTERM), 0);
    ASSERT_TRUE(eventually([&] { return !server->running(); }, 60s));
}

// A user's run (neither the off-screen mode nor a test program's mark) ignores every test variable: the
// crash at start, the crash requests, the worker that never returns.
TEST_F(HeadlessCrashReports, AUserRunIgnoresTheTestVariables) {
    auto server = start_server(
        {}, {"KZO_TEST_PROGRAM=", "KZO_TEST_CRASH=segv", "KZO_CRASH_TEST=1", "KZO_TEST_HUNG_WORKER=1"});
    ASSERT_TRUE(server) << server.error();
    ASSERT_TRUE(wait_for_endpoint(server->pid())) << server->log();
    ASSERT_TRUE(eventually([&] { return monitor_listening(); }, 20s)) << server->log();
    ipc::ClientOptions to_server;
    to_server.endpoint_file = data / "ipc.json";
    ipc::IpcRequest request;
    request.show = "crash-test:crash";
    // Sending succeeds although the request is ignored, so this alone proves nothing; the checks
    // after the next answer do.
    EXPECT_TRUE(ipc::send_ipc_request(request, std::nullopt, to_server));
    // The loop has taken the request once it answers the next one.
    ipc::IpcRequest ask;
    ask.query = "list";
    EXPECT_TRUE(ipc::send_cli_request(ask, data / "ipc.json"));
    EXPECT_TRUE(server->running());
    ASSERT_EQ(::kill(server->pid(), SIGTERM), 0);
    ASSERT_TRUE(eventually([&] { return !server->running(); }, 60s));
    EXPECT_TRUE(WIFEXITED(*server->wait_status()) && WEXITSTATUS(*server->wait_status()) == 0);
    EXPECT_TRUE(crash_files().empty());
    std::ifstream in(data / "logs" / "kzo.log");
    const std::string log(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(log.find("crash test"), std::string::npos) << log;
    EXPECT_EQ(log.find("hung worker"), std::string::npos) << log;
}

TEST_F(HeadlessCrashReports, AStopLeavesNothingAndBothProcessesEnd) {
    // The first round sends SIGTERM to the server alone, the second SIGINT to its whole process
    // group. The negative process id used for that works only if the server leads a group of its
    // own.
    for (bool group_interrupt : {false, true}) {
        auto server = start_server();
        ASSERT_TRUE(server) << server.error();
        ASSERT_TRUE(wait_for_endpoint(server->pid())) << server->log();
        ASSERT_TRUE(eventually([&] { return monitor_listening(); }, 20s)) << server->log();
        pid_t monitor = monitor_pid();
        ASSERT_GT(monitor, 0);
        // The monitor has a group of its own: a Ctrl+C to the server's group does not reach it.
        ASSERT_EQ(group_interrupt ? ::kill(-server->pid(), SIGINT) : ::kill(server->pid(), SIGTERM), 0);
        ASSERT_TRUE(eventually([&] { return !server->running(); }, 60s));
        EXPECT_TRUE(WIFEXITED(*server->wait_status()) && WEXITSTATUS(*server->wait_status()) == 0);
        EXPECT_TRUE(eventually([&] { return gone(monitor); }, 10s)) << group_interrupt;
        EXPECT_TRUE(crash_files().empty()) << group_interrupt;
        // The next round must not read these: monitor_pid() takes the first matching line and
        // monitor_listening() any, so old logs would answer for the new server.
        fs::remove(data / "logs" / "monitor.log");
        fs::remove(data / "logs" / "kzo.log");
    }
}

TEST_F(HeadlessCrashReports, AKillFromOutsideLeavesAnExitReport) {
    auto server = start_server();
    ASSERT_TRUE(server) << server.error();
    ASSERT_TRUE(wait_for_endpoint(server->pid())) << server->log();
    ASSERT_TRUE(eventually([&] { return monitor_listening(); }, 20s)) << server->log();
    pid_t monitor = monitor_pid();
    // SIGKILL cannot be caught, so no handler runs in the server and the monitor has to notice the
    // end by itself.
    ASSERT_EQ(::kill(server->pid(), SIGKILL), 0);
    ASSERT_TRUE(eventually([&] { return !server->running(); }, 30s));
    ASSERT_TRUE(eventually([&] { return gone(monitor); }, 20s));
    std::vector<fs::path> files = crash_files();
    // One file, not two: the process is already gone, so there is a report but no dump.
    ASSERT_EQ(files.size(), 1u) << monitor_log();
    EXPECT_TRUE(files[0].filename().string().ends_with("-exit.txt")) << files[0];
    EXPECT_NE(monitor_log().find("KZO ended unexpectedly: " + files[0].string()), std::string::npos);
    // The data folder is free again at once: the monitor holds nothing of the server's.
    auto again = start_server();
    ASSERT_TRUE(again) << again.error();
    EXPECT_TRUE(wait_for_endpoint(again->pid())) << again->log();
}

}  // namespace
}  // namespace kzo::headless
