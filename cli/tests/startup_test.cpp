/*
 * Forks small processes to check that a launcher's end also ends the command watching it, that a
 * dropped watch no longer does so, and that a process already gone can't be watched. The children
 * report through their exit codes and the parent does the checking, reading each code with one
 * shared helper. A table at the end checks which commands count as reaching the network.
 */
#include "cli/startup.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace kzo::cli;

namespace {

// A signal's end reads as 128 plus its number, so SIGKILL (9) gives 137 and can't be taken for the
// codes 0, 1, 3 and 4 the children use.
int wait_status(pid_t pid) {
    int st = 0;
    ::waitpid(pid, &st, 0);
    return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

TEST(WatchLauncher, TheCommandEndsWithStatusOneWhenTheLauncherEnds) {
    pid_t launcher = ::fork();
    if (launcher == 0) {
        ::pause();
        ::_exit(0);
    }
    pid_t command = ::fork();
    if (command == 0) {
        auto watch = watch_launcher(static_cast<std::uint32_t>(launcher));
        // The 3 keeps a watch that was never made apart from the 1 of a watch that worked.
        if (!watch) ::_exit(3);
        // Far longer than the test waits: only the watch ends it.
        ::sleep(60);
        ::_exit(0);
    }
    // Gives the command time to set up its watch before the launcher is killed.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ::kill(launcher, SIGKILL);
    EXPECT_EQ(wait_status(launcher), 128 + SIGKILL);
    EXPECT_EQ(wait_status(command), 1);
}

TEST(WatchLauncher, ADroppedWatchIsJoinedAndTheLauncherEndingNoLongerEndsTheCommand) {
    pid_t launcher = ::fork();
    if (launcher == 0) {
        ::pause();
        ::_exit(0);
    }
    // Made after the launcher, which must not hold their ends.
    int go[2];
    int ready[2];
    ASSERT_EQ(::pipe(go), 0);
    ASSERT_EQ(::pipe(ready), 0);
    pid_t command = ::fork();
    if (command == 0) {
        ::close(go[1]);
        // Opened while the launcher lives, so it goes on meaning that process after the parent has
        // reaped it and its number is free again.
        const int gone = static_cast<int>(::syscall(SYS_pidfd_open, launcher, 0));
        if (gone < 0) ::_exit(4);
        if (!watch_launcher(static_cast<std::uint32_t>(launcher))) ::_exit(3);  // dropped at once
        ::close(ready[1]);
        char byte = 0;
        (void)::read(go[0], &byte, 1);
        // A pidfd turns readable when its process ends. Reaching the exit with 0 shows that the
        // command outlived the launcher; a watch still at work would have ended it with 1.
        pollfd p{gone, POLLIN, 0};
        while (::poll(&p, 1, -1) < 0) {
        }
        ::_exit(0);
    }
    ::close(go[0]);
    ::close(ready[1]);
    char byte = 0;
    // No byte is ever written: the read returns 0 once the command has closed the last write end.
    // A command that failed early closes it too, and its 3 or 4 then shows below.
    EXPECT_EQ(::read(ready[0], &byte, 1), 0);  // the command holds its watch on the launcher
    ::close(ready[0]);
    ::kill(launcher, SIGKILL);
    EXPECT_EQ(wait_status(launcher), 128 + SIGKILL);
    ::close(go[1]);
    EXPECT_EQ(wait_status(command), 0);
}

TEST(WatchLauncher, NoSuchProcessMeansNoWatch) {
    pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    // Until it is reaped, an ended child still holds its process id; only after this wait is there
    // no such process.
    wait_status(gone);
    EXPECT_FALSE(watch_launcher(static_cast<std::uint32_t>(gone)));
}

// Only commands that go out on the network wait for a proxy script at start.
TEST(ReachesTheNetwork, DownloadsDoAndTheProgramsOwnCommandsDoNot) {
    struct Case {
        std::vector<std::string> args;
        bool reaches;
    };
    const std::vector<Case> cases = {
        {{"get", "https://example.test/a.bin"}, true},
        {{"video-info", "https://example.test/v"}, true},
        {{"install-ytdlp"}, true},
        {{"status"}, false},
        {{"pause", "1"}, false},
        {{"add", "https://example.test/a.bin"}, false},
        {{"api", "on"}, false},
        {{"torrent-create", "/tmp/folder", "-o", "/tmp/a.torrent"}, false},
        {{"no-such-command"}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(reaches_the_network(c.args), c.reaches) << c.args.front();
}

}  // namespace
