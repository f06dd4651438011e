/*
 * Runs a program as the leader of its own process group and follows it from the fork until its
 * workers are reaped. ServerProcess::start learns over a pipe whether exec worked, then polls the
 * port until something answers, the leader exits or the time limit passes. pid_ names both leader
 * and group; status_ records the end of the leader alone, while group_done_ records that stop()
 * has dealt with the group. start_on_free_port builds on this: it picks a port and starts again
 * when the output shows that the port was taken.
 */
#include "testing/server_process.hpp"

#include <algorithm>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>

#include "testing/ports.hpp"

namespace kzo::testing {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

namespace {

// Servers fork workers of their own; when the leader goes first they would pass to init, which in a container
// may never reap them. As the subreaper the test process gets them back and can reap them itself.
void become_subreaper() {
    static std::once_flag once;
    std::call_once(once, [] { ::prctl(PR_SET_CHILD_SUBREAPER, 1L, 0L, 0L, 0L); });
}

// The result points into `strings` and ends with the null that execve expects, so the strings must
// stay alive and unchanged until the exec.
std::vector<char*> c_strings(std::vector<std::string>& strings) {
    std::vector<char*> out;
    out.reserve(strings.size() + 1);
    for (std::string& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// A file that cannot be opened reads as empty, so a log can be asked for before it exists.
std::string read_whole(const fs::path& path) {
    std::string out;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return out;
    char buf[8192];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    std::fclose(f);
    return out;
}

// The child between fork and exec: only async-signal-safe calls.
[[noreturn]] void run_child(pid_t parent, int log_fd, int null_fd, int report_fd, const char* folder,
                            char** argv, char** envp) {
    ::setpgid(0, 0);
    // A test that crashes must not leave its servers behind.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL, 0L, 0L, 0L);
    // The death signal covers only a parent that dies after the prctl call. If it died earlier,
    // the child already has another parent and must leave by itself.
    if (::getppid() != parent) ::_exit(127);
    // The signal mask and ignored signals survive exec. Both are reset, or a test process that
    // blocks or ignores SIGTERM would pass that on and the server would not react to stop().
    sigset_t all;
    sigemptyset(&all);
    ::sigprocmask(SIG_SETMASK, &all, nullptr);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int sig : {SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGCHLD, SIGUSR1, SIGUSR2})
        ::sigaction(sig, &dfl, nullptr);
    ::dup2(null_fd, 0);
    ::dup2(log_fd, 1);
    ::dup2(log_fd, 2);
    // Reached past execve only on failure; the error number then goes up the pipe for the parent
    // to report.
    int err = 0;
    if (folder && ::chdir(folder) != 0) {
        err = errno;
    } else {
        ::execve(argv[0], argv, envp);
        err = errno;
    }
    ssize_t ignored = ::write(report_fd, &err, sizeof err);
    (void)ignored;
    ::_exit(127);
}

}  // namespace

// On Linux, 256 reads as "exited with status 1" and 9 as "was killed by signal 9". The -1 that
// reap_leader() stores for a lost status matches neither and takes the last line.
std::string describe_wait_status(int status) {
    if (WIFEXITED(status)) return "exited with status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "was killed by signal " + std::to_string(WTERMSIG(status));
    return "stopped with wait status " + std::to_string(status);
}

std::expected<ServerProcess, std::string> ServerProcess::start(ServerSpec spec) {
    if (spec.argv.empty()) return std::unexpected(std::string("no program given"));
    become_subreaper();

    ServerProcess server;
    server.log_dir_.emplace("server");
    server.log_path_ = server.log_dir_->path() / "server.log";
    // Close-on-exec keeps these descriptors out of the server; the copies dup2 makes as 0, 1 and 2
    // do not carry the flag and stay open.
    int log_fd = ::open(server.log_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
    int null_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    int report[2] = {-1, -1};
    if (log_fd < 0 || null_fd < 0 || ::pipe2(report, O_CLOEXEC) != 0) {
        std::string why = std::strerror(errno);
        if (log_fd >= 0) ::close(log_fd);
        if (null_fd >= 0) ::close(null_fd);
        return std::unexpected("cannot prepare to start " + spec.argv[0] + ": " + why);
    }

    // Everything the child needs is made before the fork.
    std::vector<std::string> argv_strings = spec.argv;
    std::vector<std::string> env_strings = spec.env ? *spec.env : std::vector<std::string>();
    std::vector<char*> argv = c_strings(argv_strings);
    std::vector<char*> envp = c_strings(env_strings);
    char** env_pointer = spec.env ? envp.data() : environ;
    std::string folder = spec.working_folder.string();
    const char* folder_pointer = folder.empty() ? nullptr : folder.c_str();
    pid_t parent = ::getpid();

    pid_t pid = ::fork();
    // The log is open for writing only, so as standard input it catches what the server writes
    // there and gives it nothing to read.
    const int input_fd = spec.input_to_log ? log_fd : null_fd;
    if (pid == 0) run_child(parent, log_fd, input_fd, report[1], folder_pointer, argv.data(), env_pointer);
    // Saved at once, since the close calls below may change errno.
    int fork_errno = errno;
    ::close(log_fd);
    ::close(null_fd);
    ::close(report[1]);
    if (pid < 0) {
        ::close(report[0]);
        return std::unexpected("cannot start " + spec.argv[0] + ": " + std::strerror(fork_errno));
    }
    // Both sides set the group, so that it exists whichever runs first.
    ::setpgid(pid, pid);
    server.pid_ = pid;
    server.group_done_ = false;
    server.spec_ = std::move(spec);
    // Taken from server.spec_ because `spec` has just been moved from.
    const std::string& program = server.spec_.argv[0];

    // A successful exec closes the child's end of the pipe, so the read returns 0 bytes. A full
    // int means that chdir or execve failed with that errno. The parent had to close its own write
    // end first, or this read would not end.
    int exec_errno = 0;
    ssize_t got;
    do {
        got = ::read(report[0], &exec_errno, sizeof exec_errno);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);

    // Stopping first lets the log include what the server writes while it shuts down.
    auto fail = [&](std::string what) -> std::unexpected<std::string> {
        server.stop();
        std::string log = server.log();
        std::fprintf(stderr, "%s\n--- log of %s ---\n%s--- end of log ---\n", what.c_str(), program.c_str(),
                     log.c_str());
        return std::unexpected(what + "\n" + log);
    };
    if (got == static_cast<ssize_t>(sizeof exec_errno))
        return fail("cannot start " + program + ": " + std::strerror(exec_errno));

    if (server.spec_.port == 0) return server;
    auto until = steady_clock::now() + server.spec_.start_limit;
    // The port is tried before the leader is checked, so a server that answers at once is returned
    // without a sleep. With the default limit of 15000 ms and 20 ms pauses there are at most about
    // 750 rounds.
    for (;;) {
        if (port_answers(server.spec_.port)) return server;
        if (!server.running())
            return fail(program + " " + describe_wait_status(*server.status_) +
                        " before it answered on port " + std::to_string(server.spec_.port));
        if (steady_clock::now() >= until)
            return fail(program + " did not answer on port " + std::to_string(server.spec_.port) +
                        " within " + std::to_string(server.spec_.start_limit.count()) + " ms");
        std::this_thread::sleep_for(milliseconds(20));
    }
}

// The source is left with pid -1 and its group marked done, so its destructor signals nothing.
ServerProcess::ServerProcess(ServerProcess&& other) noexcept
    : spec_(std::move(other.spec_)),
      log_dir_(std::move(other.log_dir_)),
      log_path_(std::move(other.log_path_)),
      pid_(std::exchange(other.pid_, -1)),
      group_done_(std::exchange(other.group_done_, true)),
      status_(other.status_) {
    // A moved-from optional still holds a value; the reset empties it, leaving this object as the
    // folder's one holder.
    other.log_dir_.reset();
}

ServerProcess& ServerProcess::operator=(ServerProcess&& other) noexcept {
    if (this != &other) {
        // The old server has to go before its pid_ and stop_grace are overwritten, as stop() uses
        // both.
        stop();
        spec_ = std::move(other.spec_);
        log_dir_ = std::move(other.log_dir_);
        other.log_dir_.reset();
        log_path_ = std::move(other.log_path_);
        pid_ = std::exchange(other.pid_, -1);
        group_done_ = std::exchange(other.group_done_, true);
        status_ = other.status_;
    }
    return *this;
}

ServerProcess::~ServerProcess() {
    stop();
}

// True means there is no leader left to wait for, which includes a server that was not started.
// The first status is kept, so waitpid is not called again for a pid the system may have reused.
bool ServerProcess::reap_leader(bool block) {
    if (status_) return true;
    if (pid_ <= 0) return true;
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == pid_) {
        status_ = status;
        return true;
    }
    // ECHILD: someone else reaped it (SIGCHLD ignored); it is gone all the same.
    if (r < 0) {
        status_ = -1;
        return true;
    }
    return false;
}

// Also records the exit status when it finds the leader gone; start() relies on that when it reads
// status_ right after a false result.
bool ServerProcess::running() {
    return pid_ > 0 && !reap_leader(false);
}

void ServerProcess::reap_group(milliseconds limit) {
    auto until = steady_clock::now() + limit;
    for (;;) {
        // Workers that outlived the leader came back to us (subreaper); reap what has exited.
        int status;
        while (::waitpid(-pid_, &status, WNOHANG) > 0) {
        }
        // Signal 0 only tests whether the group has members. Exited but unreaped processes still
        // count, so the reaping loop has to run before it.
        if (::kill(-pid_, 0) != 0 && errno == ESRCH) return;
        if (steady_clock::now() >= until) return;
        ::kill(-pid_, SIGKILL);
        std::this_thread::sleep_for(milliseconds(5));
    }
}

// The grace applies to the leader: once it has exited, or was killed at the end of the grace,
// reap_group() sends SIGKILL to the workers that remain. A leader that exited by itself still
// leads here, because its workers may be alive.
void ServerProcess::stop() {
    if (pid_ <= 0 || group_done_) return;
    ::kill(-pid_, SIGTERM);
    auto until = steady_clock::now() + spec_.stop_grace;
    while (!reap_leader(false) && steady_clock::now() < until) std::this_thread::sleep_for(milliseconds(10));
    if (!status_) {
        ::kill(-pid_, SIGKILL);
        reap_leader(true);
    }
    reap_group(milliseconds(5000));
    group_done_ = true;
}

std::string ServerProcess::log() const {
    return log_path_.empty() ? std::string() : read_whole(log_path_);
}

std::expected<PortedServer, std::string> start_on_free_port(
    const std::function<std::expected<ServerSpec, std::string>(std::uint16_t port)>& prepare,
    const std::function<std::string()>& log, const std::vector<std::string_view>& clash_texts) {
    std::string failures;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const std::uint16_t port = free_loopback_port();
        if (port == 0) return std::unexpected(std::string("no free loopback port"));
        auto spec = prepare(port);
        if (!spec) return std::unexpected(std::move(spec.error()));
        spec->port = port;
        // If earlier attempts left 300 bytes and the log now has 450, fresh_log yields the last
        // 150. A log that has become shorter was started anew and is taken whole.
        const std::size_t seen = log().size();  // what earlier attempts left in the server's own log
        auto process = ServerProcess::start(std::move(*spec));
        const auto fresh_log = [&] {
            std::string now = log();
            return now.size() >= seen ? now.substr(seen) : now;
        };
        // A server that lost the bind may still look ready when someone else answers on the port.
        const auto clashed = [&](const std::string& said) {
            return std::ranges::any_of(
                clash_texts, [&](std::string_view text) { return said.find(text) != std::string::npos; });
        };
        const std::string said =
            process ? "the port was taken: " + process->log() + fresh_log() : process.error() + log();
        // An answering port is not enough: the output must also be free of clash texts, or this
        // server is stopped and the next port tried.
        if (process && !clashed(said)) return PortedServer{port, std::move(*process)};
        if (process) process->stop();
        failures += said;
        // Another port would not cure a different failure, so the tries end here. The error
        // returned joins the texts of the attempts made.
        if (!clashed(said)) break;
    }
    return std::unexpected(failures);
}

}  // namespace kzo::testing
