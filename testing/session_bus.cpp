/*
 * Runs a throwaway dbus-daemon for a test, and child processes in general. SessionBus::start
 * writes a configuration into its own folder, launches the daemon through ChildProcess with
 * standard output on a pipe, and takes the first line printed there as the bus address.
 * ChildProcess holds the child's pid and the read end of that pipe; pid_ returns to -1 once the
 * child is reaped, which the other methods take as nothing left to signal or wait for. The
 * daemon's standard error goes to bus.log, which log() reads back.
 */
#include "testing/session_bus.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "testing/installed.hpp"

extern char** environ;

namespace kzo::testing {

namespace fs = std::filesystem;

namespace {

// The pointers lead into the strings of `texts`, so that vector must outlive the result unchanged.
// The closing null is how execve finds the end.
std::vector<char*> c_strings(const std::vector<std::string>& texts) {
    std::vector<char*> out;
    for (const auto& text : texts) out.push_back(const_cast<char*>(text.c_str()));
    out.push_back(nullptr);
    return out;
}

}  // namespace

std::vector<std::string> desktop_free_environment(const std::vector<std::string>& extra) {
    // Matched as prefixes: an entry ending in "=" drops just that variable, while "XDG_" drops the
    // whole family, XDG_RUNTIME_DIR among them.
    static const char* const kDropped[] = {
        "DBUS_SESSION_BUS_ADDRESS=", "DISPLAY=", "WAYLAND_DISPLAY=", "HOME=", "XDG_"};
    std::vector<std::string> env;
    for (char** item = environ; *item != nullptr; ++item) {
        bool dropped = false;
        for (const char* prefix : kDropped)
            dropped = dropped || std::strncmp(*item, prefix, std::strlen(prefix)) == 0;
        if (!dropped) env.emplace_back(*item);
    }
    // Added after the filter, so a caller can pass its own HOME= or DBUS_SESSION_BUS_ADDRESS= and
    // have it kept.
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

std::string read_text_file(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool ChildProcess::start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                         const fs::path& log, const std::optional<std::string>& stdin_text,
                         bool capture_stdout) {
    const auto program = find_program(argv.at(0));
    if (!program) return false;
    int in_pipe[2] = {-1, -1};
    int out_pipe[2] = {-1, -1};
    // O_CLOEXEC keeps the pipe ends out of the new program; the copies dup2 makes on 0, 1 and 2
    // lack the flag and survive. If the child kept in_pipe[1], it would never see the end of its
    // own input.
    if (::pipe2(in_pipe, O_CLOEXEC) != 0) return false;
    if (capture_stdout && ::pipe2(out_pipe, O_CLOEXEC) != 0) return false;
    const int log_fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (log_fd < 0) return false;
    // Everything the child needs is made before fork: after it only async-signal-safe calls.
    const std::string program_text = program->string();
    auto args = c_strings(argv);
    auto envp = c_strings(env);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // A crashed test must not leave daemons behind.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The death signal covers only a parent that dies after prctl. If it was gone before that,
        // getppid no longer matches and the child ends itself.
        if (::getppid() != parent) ::_exit(127);
        ::dup2(in_pipe[0], 0);
        ::dup2(capture_stdout ? out_pipe[1] : log_fd, 1);
        ::dup2(log_fd, 2);
        ::execve(program_text.c_str(), args.data(), envp.data());
        ::_exit(127);
    }
    ::close(in_pipe[0]);
    ::close(log_fd);
    // The parent has to drop its copy of the write end, or read_line would see no end of file
    // after the child exits.
    if (capture_stdout) ::close(out_pipe[1]);
    if (pid < 0) {
        ::close(in_pipe[1]);
        if (capture_stdout) ::close(out_pipe[0]);
        return false;
    }
    pid_ = pid;
    if (stdin_text) {
        const ssize_t written = ::write(in_pipe[1], stdin_text->data(), stdin_text->size());
        (void)written;
    }
    ::close(in_pipe[1]);
    if (capture_stdout) stdout_fd_ = out_pipe[0];
    // True means that the fork worked. A failed execve shows up later, as a child that exits with
    // 127.
    return true;
}

std::optional<std::string> ChildProcess::read_line(int timeout_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (true) {
        // The buffer is searched before the clock is checked, so a line that arrived with an
        // earlier one is returned at once. If one read brings "a\nb\n", this call returns "a" and
        // the next finds "b" without polling.
        if (auto end = buffered_.find('\n'); end != std::string::npos) {
            std::string line = buffered_.substr(0, end);
            buffered_.erase(0, end + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (stdout_fd_ < 0 || left.count() <= 0) return std::nullopt;
        pollfd fd{stdout_fd_, POLLIN, 0};
        // A timeout or an interrupted poll goes round again, where the time left is worked out
        // afresh from the fixed deadline.
        if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
        char chunk[512];
        const ssize_t got = ::read(stdout_fd_, chunk, sizeof chunk);
        if (got <= 0) return std::nullopt;
        buffered_.append(chunk, static_cast<std::size_t>(got));
    }
}

bool ChildProcess::running() {
    if (pid_ < 0) return false;
    int status = 0;
    // With WNOHANG, waitpid gives 0 while the child runs. Once it gives the pid the child is
    // reaped, and the number must be forgotten because the system may hand it to another process.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
    }
    return true;
}

// SIGCONT is sent first because a process held by SIGSTOP would not act on SIGTERM. The 100 rounds
// of 50 ms allow about 5 seconds before SIGKILL. A second call finds both fields at -1 and does
// nothing.
void ChildProcess::stop() {
    if (stdout_fd_ >= 0) ::close(stdout_fd_);
    stdout_fd_ = -1;
    if (pid_ < 0) return;
    ::kill(pid_, SIGCONT);
    ::kill(pid_, SIGTERM);
    // A bounded wait, then no more asking.
    for (int i = 0; i < 100; ++i) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
}

std::optional<std::string> SessionBus::missing_program() {
    if (!find_program("dbus-daemon")) return "dbus-daemon is not installed (Debian package dbus-daemon)";
    return std::nullopt;
}

std::expected<std::unique_ptr<SessionBus>, std::string> SessionBus::start() {
    std::unique_ptr<SessionBus> bus(new SessionBus());
    const fs::path& dir = bus->folder();
    {
        // The inner block closes the stream, so the file is flushed to disk before the daemon
        // reads it.
        std::ofstream config(dir / "bus.conf");
        config << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN\"\n"
                  " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                  "<busconfig>\n"
                  "  <type>session</type>\n"
                  "  <listen>unix:path="
               << (dir / "bus").string()
               << "</listen>\n"
                  "  <auth>EXTERNAL</auth>\n"
                  "  <policy context=\"default\">\n"
                  "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                  "    <allow eavesdrop=\"true\"/>\n"
                  "    <allow own=\"*\"/>\n"
                  "  </policy>\n"
                  "</busconfig>\n";
    }
    // --nofork keeps the daemon our direct child, so its pid is right for kill and waitpid;
    // --print-address=1 sends the address to the captured descriptor.
    if (!bus->daemon_.start({"dbus-daemon", "--nofork", "--nopidfile",
                             "--config-file=" + (dir / "bus.conf").string(), "--print-address=1"},
                            desktop_free_environment({}), dir / "bus.log", std::nullopt, true))
        return std::unexpected("dbus-daemon could not be started");
    auto address = bus->daemon_.read_line(20000);
    // Returning here destroys `bus`, which also stops the daemon; its log is read into the message
    // before that.
    if (!address || address->empty()) return std::unexpected("dbus-daemon printed no address: " + bus->log());
    bus->address_ = *address;
    return bus;
}

SessionBus::~SessionBus() {
    resume();
    daemon_.stop();
}

void SessionBus::pause() {
    // The pid check matters: kill with -1 would signal every process this user may signal.
    if (daemon_.pid() > 0 && !paused_) {
        ::kill(daemon_.pid(), SIGSTOP);
        paused_ = true;
    }
}

void SessionBus::resume() {
    if (daemon_.pid() > 0 && paused_) {
        ::kill(daemon_.pid(), SIGCONT);
        paused_ = false;
    }
}

std::string SessionBus::log() const {
    return read_text_file(folder() / "bus.log");
}

}  // namespace kzo::testing
