/*
 * Forks a child that gives up its rights, runs the body there and sends the text back through a
 * pipe, which the parent drains before reaping the child.
 */
#include "testing/unprivileged.hpp"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kzo::testing {

std::optional<std::string> run_as_nobody(const std::function<std::string()>& body) {
    int out[2];
    if (::pipe(out) != 0) return std::nullopt;
    pid_t child = ::fork();
    if (child < 0) return std::nullopt;
    if (child == 0) {
        ::close(out[0]);
        // Groups and gid go before the uid: once setuid has dropped root, neither could be
        // changed.
        if (::setgroups(0, nullptr) != 0 && ::geteuid() == 0) ::_exit(3);
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
        std::string text = body();
        const char* p = text.data();
        std::size_t left = text.size();
        while (left > 0) {
            ssize_t n = ::write(out[1], p, left);
            if (n <= 0) ::_exit(2);
            p += n;
            left -= static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(out[1]);
    std::string text;
    char buf[512];
    ssize_t n;
    while ((n = ::read(out[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(n));
    ::close(out[0]);
    // Reaped only after end of file: a child with more text than the pipe holds blocks until it is
    // read.
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return text;
}

}  // namespace kzo::testing
