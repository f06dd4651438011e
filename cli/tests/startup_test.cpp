#include "cli/startup.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

using namespace kzo::cli;

namespace {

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
        if (!watch_launcher(static_cast<std::uint32_t>(launcher))) ::_exit(3);
        // Far longer than the test waits: only the watch ends it.
        ::sleep(60);
        ::_exit(0);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ::kill(launcher, SIGKILL);
    EXPECT_EQ(wait_status(launcher), 128 + SIGKILL);
    EXPECT_EQ(wait_status(command), 1);
}

TEST(WatchLauncher, NoSuchProcessMeansNoWatch) {
    pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    wait_status(gone);
    EXPECT_FALSE(watch_launcher(static_cast<std::uint32_t>(gone)));
}

}  // namespace
