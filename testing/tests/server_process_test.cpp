/*
 * Drives ServerProcess with a small listener and with shell commands, and checks how it starts,
 * stops and reports failures; the port and program helpers it is used with are tested after it.
 * The pid of a started server doubles as the id of its process group, which is how the tests look
 * for leftovers. Zombies count as leftovers, so a stop must also reap what it ended. The test of
 * failed starts further needs this process to have no other children.
 */
#include "testing/server_process.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "platform/files/folder_list.hpp"
#include "testing/installed.hpp"
#include "testing/ports.hpp"

using namespace kzo::testing;
using namespace std::chrono_literals;

namespace {

const std::string kListener = std::string(KZO_TEST_BIN_DIR) + "/kzo_testing_listener";

// Processes whose group is `group`, read from /proc (zombies included: they are not gone yet).
int processes_in_group(pid_t group) {
    int count = 0;
    auto entries = kzo::platform::list_folder("/proc");
    // Not 0, which group_gone would take for an empty group.
    if (!entries) return -1;
    for (const auto& e : *entries) {
        if (e.name[0] < '0' || e.name[0] > '9') continue;
        std::ifstream in("/proc/" + e.name + "/stat");
        std::string line;
        // A process can end between the listing and this read; it is then simply not counted.
        if (!std::getline(in, line)) continue;
        // pid (comm) state ppid pgrp ...; comm may hold spaces, so read after the last ')'.
        std::istringstream rest(line.substr(line.rfind(')') + 2));
        // For "12 (my app) S 1 12 ..." the text left to read is "S 1 12 ...": state S, parent 1,
        // group 12.
        char state;
        long ppid, pgrp;
        if (rest >> state >> ppid >> pgrp && pgrp == group) ++count;
    }
    return count;
}

// A failing kill is not enough: it also fails, with EPERM, for a group that exists but may not be
// signalled. Hence the test for ESRCH, made before any other call can change errno, and the
// separate count from /proc.
bool group_gone(pid_t group) {
    return ::kill(-group, 0) != 0 && errno == ESRCH && processes_in_group(group) == 0;
}

}  // namespace

TEST(ServerProcess, WaitsUntilTheServerAnswersAndStopsTheWholeGroup) {
    std::uint16_t port = free_loopback_port();
    ASSERT_NE(port, 0);
    ServerSpec spec;
    // The delay makes a start that returns too early fail the port check below, and the forked
    // child gives stop() a second process to end.
    spec.argv = {kListener, std::to_string(port), "--delay-ms", "300", "--fork-child"};
    spec.port = port;
    auto server = ServerProcess::start(spec);
    ASSERT_TRUE(server) << server.error();
    EXPECT_TRUE(port_answers(port)) << "start returns only once the port answers";
    EXPECT_TRUE(server->running());
    pid_t group = server->pid();
    EXPECT_EQ(processes_in_group(group), 2) << "the listener and the child it forked share the group";
    EXPECT_NE(server->log().find("listening on " + std::to_string(port)), std::string::npos) << server->log();

    server->stop();
    EXPECT_FALSE(server->running());
    EXPECT_TRUE(group_gone(group));
    EXPECT_FALSE(port_answers(port));
    ASSERT_TRUE(server->wait_status());
    // Ended by SIGTERM itself, so the listener did not have to be killed by force.
    EXPECT_TRUE(WIFSIGNALED(*server->wait_status()) && WTERMSIG(*server->wait_status()) == SIGTERM);
    server->stop();  // again: nothing to do
}

TEST(ServerProcess, KillsAServerThatIgnoresTerm) {
    std::uint16_t port = free_loopback_port();
    ServerSpec spec;
    spec.argv = {kListener, std::to_string(port), "--ignore-term", "--fork-child"};
    spec.port = port;
    // The listener outlives SIGTERM, so the whole grace passes before it is killed; a short one
    // keeps the test quick.
    spec.stop_grace = 200ms;
    pid_t group;
    {
        auto server = ServerProcess::start(spec);
        ASSERT_TRUE(server) << server.error();
        // Copied out because the server object is gone when the group is checked.
        group = server->pid();
    }  // the destructor stops it
    EXPECT_TRUE(group_gone(group));
}

TEST(ServerProcess, StartFailuresSayWhyAndLeaveNothingRunning) {
    struct Case {
        const char* what;
        std::vector<std::string> argv;
        std::chrono::milliseconds limit;
        std::vector<std::string> expected;  // fragments of the error text
        // Last and with a default, so that only the case that needs it has to set it.
        bool input_to_log = false;
    };
    // None of the programs below listens on this port, so a start can end only by an error, an
    // exit or the time limit.
    std::uint16_t port = free_loopback_port();
    const Case cases[] = {
        {"no such program",
         {"/nonexistent/server"},
         5s,
         {"cannot start /nonexistent/server: No such file or directory"}},
        {"exits at once",
         {"/bin/sh", "-c", "echo broken configuration >&2; exit 3"},
         5s,
         {"exited with status 3 before it answered on port " + std::to_string(port), "broken configuration"}},
        {"never answers",
         {"/bin/sh", "-c", "echo waiting >&2; exec sleep 60"},
         300ms,
         {"did not answer on port " + std::to_string(port) + " within 300 ms", "waiting"}},
        {"says why on its standard input",
         {"/bin/sh", "-c", "echo could not bind >&0; exit 2"},
         5s,
         {"exited with status 2 before it answered on port " + std::to_string(port), "could not bind"},
         true},
    };
    for (const auto& c : cases) {
        ServerSpec spec;
        spec.argv = c.argv;
        spec.port = port;
        spec.start_limit = c.limit;
        spec.input_to_log = c.input_to_log;
        auto server = ServerProcess::start(spec);
        ASSERT_FALSE(server) << c.what;
        for (const std::string& fragment : c.expected)
            EXPECT_NE(server.error().find(fragment), std::string::npos) << c.what << ": " << server.error();
    }
    // The sleeping shell was killed: nothing of ours is left in any group (we are the only parent here).
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    // waitpid gives 0 while a child still runs and a pid for one not yet reaped. Only -1 with
    // ECHILD says that there is no child at all.
    EXPECT_EQ(errno, ECHILD);
}

TEST(ServerProcess, PassesTheEnvironmentAndWorkingFolder) {
    TempDataFolder data;
    ServerSpec spec;
    // exec puts sleep in the shell's own process, so the pid that was started is also the one that
    // sleeps.
    spec.argv = {"/bin/sh", "-c", "echo \"data=$KZO_DATA_DIR cwd=$(pwd)\" >&2; exec sleep 60"};
    spec.env = data.environment();
    spec.working_folder = data.path();
    auto server = ServerProcess::start(spec);
    ASSERT_TRUE(server) << server.error();
    std::string expected = "data=" + data.path().string() + " cwd=" + data.path().string();
    // Without a port the start does not wait; give the shell a bounded time to write its line.
    for (int i = 0; i < 500 && server->log().find(expected) == std::string::npos; ++i)
        std::this_thread::sleep_for(10ms);
    // The loop ends when the line is found or after 500 rounds of 10 ms, about 5 s; this check
    // tells the two apart.
    EXPECT_NE(server->log().find(expected), std::string::npos) << server->log();
    pid_t group = server->pid();
    server->stop();
    EXPECT_TRUE(group_gone(group));
}

TEST(Ports, FreePortsAndWaiting) {
    std::uint16_t port = free_loopback_port();
    ASSERT_NE(port, 0);
    EXPECT_FALSE(port_answers(port));
    EXPECT_FALSE(wait_for_port(port, 100ms));
    EXPECT_EQ(connect_loopback(port), -1);
}

// Parallel test processes never get one port: what this process holds, single or in a run, a child is not
// handed, single or in a run.
TEST(Ports, PortsHandedOutAreHeldForThisProcess) {
    // Every port this process was given. Equal ports would collapse in the set, so its size, and
    // later the result of each insert, reveals a port handed out twice.
    std::set<std::uint16_t> mine;
    for (int i = 0; i < 40; ++i) mine.insert(free_loopback_port());
    EXPECT_EQ(mine.size(), 40u);
    EXPECT_FALSE(mine.contains(0));
    for (int i = 0; i < 4; ++i) {
        auto run = free_loopback_ports(64);
        ASSERT_TRUE(run);
        // Both ends belong to the run: 64 ports span a difference of 63.
        EXPECT_EQ(run->last - run->first, 63);
        // Wider than a port on purpose: a 16-bit counter would wrap from 65535 to 0 and never pass
        // a run that ends there.
        for (unsigned p = run->first; p <= run->last; ++p)
            EXPECT_TRUE(mine.insert(static_cast<std::uint16_t>(p)).second)
                << "port " << p << " handed out twice";
    }
    EXPECT_FALSE(free_loopback_ports(0));
    // More than the 65535 ports there are.
    EXPECT_FALSE(free_loopback_ports(70000));
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    // The child reports its ports through the pipe and leaves with _exit, so it runs neither the
    // remaining tests nor the exit handlers copied from the parent. Status 2 stands for a failed
    // write, 3 for a run it did not get.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipe_fds[0]);
        for (int i = 0; i < 400; ++i) {
            std::uint16_t p = free_loopback_port();
            if (::write(pipe_fds[1], &p, sizeof p) != sizeof p) ::_exit(2);
        }
        for (int i = 0; i < 20; ++i) {
            auto run = free_loopback_ports(16);
            if (!run) ::_exit(3);
            for (unsigned p = run->first; p <= run->last; ++p) {
                auto port = static_cast<std::uint16_t>(p);
                if (::write(pipe_fds[1], &port, sizeof port) != sizeof port) ::_exit(2);
            }
        }
        ::_exit(0);
    }
    ::close(pipe_fds[1]);
    std::uint16_t p = 0;
    int seen = 0;
    // Ends when the child exits, since the parent has closed its own writing end; with that end
    // open, read would wait forever.
    while (::read(pipe_fds[0], &p, sizeof p) == sizeof p) {
        ++seen;
        EXPECT_FALSE(mine.contains(p)) << "port " << p << " was handed to two processes";
    }
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // 400 single ports and 20 runs of 16 make 720. Without this count, a child that reported
    // nothing would pass the loop above.
    EXPECT_EQ(seen, 400 + 20 * 16);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(Installed, FindsPrograms) {
    EXPECT_TRUE(program_installed("/bin/sh"));
    EXPECT_FALSE(program_installed("/nonexistent/program"));
    EXPECT_FALSE(program_installed("/tmp")) << "a folder is not a program";
    TempDir dir;
    std::ofstream(dir.path() / "script") << "#!/bin/sh\n";
    ::chmod((dir.path() / "script").c_str(), 0644);
    EXPECT_FALSE(program_installed(dir.path() / "script")) << "not executable";
    ::chmod((dir.path() / "script").c_str(), 0700);
    EXPECT_TRUE(program_installed(dir.path() / "script"));
    // A bare name is searched for, and the path found must pass the same check as the ones given
    // directly.
    auto sh = find_program("sh");
    ASSERT_TRUE(sh);
    EXPECT_TRUE(program_installed(*sh));
    EXPECT_FALSE(find_program("kzo-no-such-program-anywhere"));

    bool reached = false;
    KZO_SKIP_IF_MISSING("/bin/sh", "sh");
    reached = true;
    EXPECT_TRUE(reached) << "an installed program does not skip the test";
}
