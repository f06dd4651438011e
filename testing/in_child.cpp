/*
 * Forks a child that writes the body's text into a pipe, while the parent collects the bytes until
 * end of file or the deadline. End of file tells the parent that the child is done, so the parent
 * must close its own copy of the write end first. The child is then reaped in either case, and its
 * exit status decides whether the run counts as finished.
 */
#include "testing/in_child.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace kzo::testing {

namespace {

[[noreturn]] void child_side(int out, const std::function<std::string()>& body) {
    const std::string text = body();
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(out, p, left);
        // Status 2 leaves `finished` false in the parent, so a text cut short doesn't pass for a
        // whole one. _exit skips the exit handlers and stdio buffers inherited from the test's
        // process.
        if (n <= 0) ::_exit(2);
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    ::_exit(0);
}

}  // namespace

ChildRun run_in_child(const std::function<std::string()>& body, std::chrono::seconds deadline) {
    int out[2];
    if (::pipe(out) != 0) return {};
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(out[0]);
        ::close(out[1]);
        return {};
    }
    if (child == 0) {
        ::close(out[0]);
        child_side(out[1], body);
    }
    ::close(out[1]);
    ChildRun run;
    const auto until = std::chrono::steady_clock::now() + deadline;
    bool ended = false;
    while (!ended) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{out[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        char buf[512];
        const ssize_t n = ::read(out[0], buf, sizeof buf);
        if (n > 0) {
            run.text.append(buf, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            ended = true;
        }
    }
    ::close(out[0]);
    // Without the kill, waitpid would block on a child that is itself still blocked.
    if (!ended) ::kill(child, SIGKILL);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    run.finished = ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

}  // namespace kzo::testing
