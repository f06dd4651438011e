#include "platform/runtime/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/runtime/thread.hpp"

#ifndef CLOSE_RANGE_CLOEXEC
#define CLOSE_RANGE_CLOEXEC (1U << 2)
#endif

extern char** environ;

namespace kzo::platform {

namespace {

using Steady = std::chrono::steady_clock;

class Fd {
  public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    int get() const { return fd_; }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    bool open() const { return fd_ >= 0; }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

  private:
    int fd_ = -1;
};

IoError os_error(int code, const std::string& what) {
    return IoError::from_errno(code).with_text(what + ": " + os_error_text(code));
}

bool has_nul(std::string_view s) {
    return s.find('\0') != std::string_view::npos;
}

// Everything the child needs, built before fork: between fork and exec the child may not allocate.
struct ChildPlan {
    std::string path;
    std::vector<std::string> arg_store;
    std::vector<char*> argv;
    std::vector<std::string> env_store;
    std::vector<char*> envp;
    std::string folder;
    bool detached = false;  // a session of its own, not ended with us
};

std::vector<std::string> child_environment(const ProcessSpec& spec) {
    std::vector<std::string> env;
    if (!spec.clean_environment)
        for (char** e = environ; e && *e; ++e) env.emplace_back(*e);
    for (const auto& change : spec.environment) {
        std::string prefix = change.name + "=";
        std::erase_if(env, [&](const std::string& entry) { return entry.starts_with(prefix); });
        if (change.value) env.push_back(prefix + *change.value);
    }
    return env;
}

IoResult<std::string> resolve_program(const std::string& program, const std::vector<std::string>& env) {
    if (program.find('/') != std::string::npos) {
        std::filesystem::path p(program);
        if (p.is_relative()) {
            std::error_code ec;
            auto here = std::filesystem::current_path(ec);
            if (ec) return std::unexpected(os_error(ec.value(), "cannot resolve " + program));
            p = here / p;
        }
        return p.string();
    }
    std::string search;
    bool found_var = false;
    for (const auto& entry : env)
        if (entry.starts_with("PATH=")) {
            search = entry.substr(5);
            found_var = true;
        }
    if (!found_var) {
        const char* ours = std::getenv("PATH");
        search = ours ? ours : "/usr/local/bin:/usr/bin:/bin";
    }
    bool denied = false;
    std::string_view rest = search;
    while (true) {
        auto colon = rest.find(':');
        std::string_view dir = rest.substr(0, colon);
        // Empty and relative entries would mean "wherever we happen to be": never searched.
        if (!dir.empty() && dir.front() == '/') {
            std::string candidate = std::string(dir) + "/" + program;
            struct stat st {};
            if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
                if (::access(candidate.c_str(), X_OK) == 0) return candidate;
                denied = true;
            }
        }
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    if (denied)
        return std::unexpected(IoError::because(
            IoErrorKind::PermissionDenied, "program is not executable: {program}", {{"program", program}}));
    return std::unexpected(IoError::because(IoErrorKind::NotFound, "program not found on PATH: {program}",
                                            {{"program", program}}));
}

IoResult<ChildPlan> make_plan(const ProcessSpec& spec) {
    auto invalid = [](std::string text) {
        return std::unexpected(IoError::make(IoErrorKind::InvalidInput, std::move(text)));
    };
    if (spec.program.empty()) return invalid("no program given");
    if (has_nul(spec.program)) return invalid("program name holds a NUL byte");
    for (const auto& a : spec.args)
        if (has_nul(a)) return invalid("argument for " + spec.program + " holds a NUL byte");
    for (const auto& change : spec.environment) {
        if (change.name.empty() || change.name.find('=') != std::string::npos || has_nul(change.name))
            return invalid("bad environment variable name: " + change.name);
        if (change.value && has_nul(*change.value))
            return invalid("environment value holds a NUL byte: " + change.name);
    }
    ChildPlan plan;
    plan.env_store = child_environment(spec);
    auto path = resolve_program(spec.program, plan.env_store);
    if (!path) return std::unexpected(path.error());
    plan.path = std::move(*path);
    if (spec.working_folder) {
        plan.folder = spec.working_folder->string();
        if (plan.folder.empty() || has_nul(plan.folder)) return invalid("bad working folder");
    }
    plan.arg_store.reserve(spec.args.size() + 1);
    plan.arg_store.push_back(spec.program);
    plan.arg_store.insert(plan.arg_store.end(), spec.args.begin(), spec.args.end());
    return plan;
}

// The pointer arrays are taken last, once the plan no longer moves.
void point_into(ChildPlan& plan) {
    plan.argv.clear();
    for (auto& a : plan.arg_store) plan.argv.push_back(a.data());
    plan.argv.push_back(nullptr);
    plan.envp.clear();
    for (auto& e : plan.env_store) plan.envp.push_back(e.data());
    plan.envp.push_back(nullptr);
}

// What a child that could not exec tells its parent.
enum ChildStage : int { kStageSetup = 1, kStageFolder = 2, kStageExec = 3 };
struct ChildReport {
    int stage;
    int error;
};

[[noreturn]] void child_fail(int report_fd, int stage, int error) noexcept {
    ChildReport r{stage, error};
    while (::write(report_fd, &r, sizeof r) < 0 && errno == EINTR) {
    }
    ::_exit(127);
}

// Runs in the child between fork and exec: system calls only, no allocation, no locks.
[[noreturn]] void child_main(const ChildPlan& plan, int in_fd, int out_fd, int err_fd, int report_fd,
                             pid_t parent) noexcept {
    // Lift every descriptor we need above the standard three first, so no dup2 below lands on one of them.
    report_fd = ::fcntl(report_fd, F_DUPFD_CLOEXEC, 3);
    if (report_fd < 0) ::_exit(127);
    int std_fds[3] = {in_fd, out_fd, err_fd};
    for (int& fd : std_fds)
        if (fd >= 0 && (fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 3)) < 0) child_fail(report_fd, kStageSetup, errno);

    if (plan.detached) {
        if (::setsid() < 0) child_fail(report_fd, kStageSetup, errno);
    } else {
        if (::setpgid(0, 0) != 0) child_fail(report_fd, kStageSetup, errno);
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) child_fail(report_fd, kStageSetup, errno);
        // The parent may have died before the line above took effect.
        if (::getppid() != parent) ::_exit(127);
    }

    // Ignored signals (SIGPIPE, typically) and the mask would otherwise survive exec.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int s = 1; s < NSIG; ++s)
        if (s != SIGKILL && s != SIGSTOP) ::sigaction(s, &dfl, nullptr);
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);

    for (int target = 0; target < 3; ++target)
        if (std_fds[target] >= 0 && ::dup2(std_fds[target], target) < 0)
            child_fail(report_fd, kStageSetup, errno);

    if (!plan.folder.empty() && ::chdir(plan.folder.c_str()) != 0) child_fail(report_fd, kStageFolder, errno);

    // Nothing else of ours may leak into the program (sockets, lock files, other children's pipes).
    if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
        struct rlimit lim {};
        rlim_t top =
            ::getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY ? lim.rlim_cur : 65536;
        for (rlim_t fd = 3; fd < top; ++fd)
            if (static_cast<int>(fd) != report_fd) ::close(static_cast<int>(fd));
    }
    ::execve(plan.path.c_str(), plan.argv.data(), plan.envp.data());
    child_fail(report_fd, kStageExec, errno);
}

struct Started {
    pid_t pid = -1;
    Fd pidfd;  // closed when the kernel has none: then we poll for the exit
    Fd in;     // parent ends, open only when piped
    Fd out;
    Fd err;
};

IoResult<Fd> open_null(int flags) {
    int fd = ::open("/dev/null", flags | O_CLOEXEC);
    if (fd < 0) return std::unexpected(os_error(errno, "cannot open /dev/null"));
    return Fd(fd);
}

IoResult<std::pair<Fd, Fd>> make_pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(os_error(errno, "cannot create a pipe"));
    return std::pair{Fd(fds[0]), Fd(fds[1])};
}

void set_nonblocking(const Fd& fd) {
    int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags >= 0) ::fcntl(fd.get(), F_SETFL, flags | O_NONBLOCK);
}

// Sets up the child's standard streams: `parent` gets our end of a pipe, `child` the child's end, or
// /dev/null, or nothing (inherit).
IoResult<void> stream_ends(bool piped, OutputMode mode, int null_flags, bool child_reads, Fd& parent,
                           Fd& child) {
    if (piped) {
        auto p = make_pipe();
        if (!p) return std::unexpected(p.error());
        parent = std::move(child_reads ? p->second : p->first);
        child = std::move(child_reads ? p->first : p->second);
        set_nonblocking(parent);
        return {};
    }
    if (mode == OutputMode::Inherit) return {};
    auto null = open_null(null_flags);
    if (!null) return std::unexpected(null.error());
    child = std::move(*null);
    return {};
}

IoResult<Started> spawn_child(const ProcessSpec& spec, ChildPlan& plan, bool pipe_out, bool pipe_err) {
    point_into(plan);
    Started s;
    Fd child_in, child_out, child_err;
    if (auto r =
            stream_ends(spec.stdin_data.has_value(), OutputMode::Discard, O_RDONLY, true, s.in, child_in);
        !r)
        return std::unexpected(r.error());
    if (auto r = stream_ends(pipe_out, spec.stdout_mode, O_WRONLY, false, s.out, child_out); !r)
        return std::unexpected(r.error());
    if (auto r = stream_ends(pipe_err, spec.stderr_mode, O_WRONLY, false, s.err, child_err); !r)
        return std::unexpected(r.error());
    auto report = make_pipe();
    if (!report) return std::unexpected(report.error());

    pid_t parent = ::getpid();
    pid_t pid = ::fork();
    if (pid < 0) return std::unexpected(os_error(errno, "cannot start " + spec.program));
    if (pid == 0)
        child_main(plan, child_in.get(), child_out.get(), child_err.get(), report->second.get(), parent);

    s.pid = pid;
    child_in.reset();
    child_out.reset();
    child_err.reset();
    report->second.reset();
    ChildReport r{};
    ssize_t n;
    while ((n = ::read(report->first.get(), &r, sizeof r)) < 0 && errno == EINTR) {
    }
    if (n != 0) {
        // The child never reached the program: collect it and say why.
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        if (n != static_cast<ssize_t>(sizeof r))
            return std::unexpected(IoError::because(IoErrorKind::Other, "cannot start {program}: no report",
                                                    {{"program", spec.program}}));
        switch (r.stage) {
            case kStageFolder:
                return std::unexpected(os_error(r.error, "cannot use working folder " + plan.folder));
            case kStageExec:
                return std::unexpected(os_error(r.error, "cannot start " + spec.program));
            default:
                return std::unexpected(os_error(r.error, "cannot prepare the child for " + spec.program));
        }
    }
    s.pidfd = Fd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    return s;
}

// Requests from other threads (a cancel, kill()) reach the I/O loop through an eventfd.
enum Request : int { kNoRequest = 0, kTerminate = 1, kKillNow = 2 };

struct Control {
    Fd wake{::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)};
    std::atomic<int> request{kNoRequest};

    void ask(int level) noexcept {
        int current = request.load();
        while (current < level && !request.compare_exchange_weak(current, level)) {
        }
        std::uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(wake.get(), &one, sizeof one);
    }
};

// Where one output stream goes: kept up to a limit, or cut into lines for a callback.
class Sink {
  public:
    Sink(std::string* buffer, bool* truncated, std::size_t limit)
        : buffer_(buffer), truncated_(truncated), limit_(limit) {}
    Sink(std::function<void(std::string_view, bool)> on_piece, std::size_t limit, bool raw = false)
        : on_piece_(std::move(on_piece)), limit_(std::max<std::size_t>(limit, 1)), raw_(raw) {}

    void feed(std::string_view data) noexcept {
        if (buffer_) {
            std::size_t room = limit_ - std::min(limit_, buffer_->size());
            if (data.size() > room) *truncated_ = true;
            buffer_->append(data.substr(0, room));
            return;
        }
        if (raw_) {
            if (!data.empty()) deliver(data, false);
            return;
        }
        while (!data.empty()) {
            auto nl = data.find('\n');
            if (nl == std::string_view::npos) {
                partial_.append(data);
                break;
            }
            if (partial_.empty()) {
                deliver(data.substr(0, nl));
            } else {
                partial_.append(data.substr(0, nl));
                deliver(partial_);
                partial_.clear();
            }
            data.remove_prefix(nl + 1);
        }
        if (partial_.size() > limit_) {
            std::size_t whole = partial_.size() / limit_ * limit_;
            if (whole == partial_.size()) whole -= limit_;  // keep the last piece: a "\n" may follow
            deliver(std::string_view(partial_).substr(0, whole), false);
            partial_.erase(0, whole);
        }
    }

    void finish() noexcept {
        if (on_piece_ && !partial_.empty()) deliver(partial_);
        partial_.clear();
    }

  private:
    void deliver(std::string_view line, bool ends = true) noexcept {
        while (line.size() > limit_) {
            on_piece_(line.substr(0, limit_), false);
            line.remove_prefix(limit_);
        }
        on_piece_(line, ends);
    }

    std::string* buffer_ = nullptr;
    bool* truncated_ = nullptr;
    std::function<void(std::string_view, bool)> on_piece_;
    std::size_t limit_;
    bool raw_ = false;
    std::string partial_;
};

// SIGPIPE stays blocked on the I/O thread while it writes to a child's stdin, and one raised by a child
// that stopped reading is taken back, so the program is never killed by it.
class SigpipeBlock {
  public:
    SigpipeBlock() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
    }
    SigpipeBlock(const SigpipeBlock&) = delete;
    SigpipeBlock& operator=(const SigpipeBlock&) = delete;
    ~SigpipeBlock() {
        if (!sigismember(&old_, SIGPIPE)) {
            consume();
            pthread_sigmask(SIG_SETMASK, &old_, nullptr);
        }
    }
    void consume() {
        struct timespec zero {};
        while (sigtimedwait(&pipe_, nullptr, &zero) > 0) {
        }
    }

  private:
    sigset_t pipe_;
    sigset_t old_;
};

int poll_timeout(Steady::time_point now, Steady::time_point until) {
    if (until == Steady::time_point::max()) return -1;
    if (until <= now) return 0;
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
    return static_cast<int>(std::min<long long>(ms, INT_MAX));
}

Steady::time_point after(Steady::time_point from, std::chrono::milliseconds step) {
    return step >= Steady::time_point::max() - from ? Steady::time_point::max() : from + step;
}

// Feeds stdin, reads both outputs at once (a child filling one pipe while we wait on the other would
// otherwise block forever), enforces the time limit and requests, and always reaps the child.
class Pump {
  public:
    Pump(Started& child, const ProcessSpec& spec, Sink* out, Sink* err, Control& control,
         const std::function<bool()>* out_paused)
        : child_(child),
          spec_(spec),
          out_(out),
          err_(err),
          control_(control),
          out_paused_(out_paused && *out_paused ? out_paused : nullptr),
          pid_(child.pid),
          now_(Steady::now()),
          limit_at_(spec.time_limit ? after(now_, *spec.time_limit) : Steady::time_point::max()),
          input_(spec.stdin_data ? std::string_view(*spec.stdin_data) : std::string_view()) {
        if (child_.in.open() && input_.empty()) child_.in.reset();
    }

    IoResult<ProcessResult> run() {
        while (true) {
            now_ = Steady::now();
            if (!reaped_) act_on_requests();
            update_pause();
            if (reaped_ && !child_.out.open() && !child_.err.open()) break;
            if (reaped_ && now_ >= drain_until_ && !paused_) {
                result_.output_cut_off = true;
                break;
            }
            if (wait_for_events() < 0) {
                if (errno == EINTR) continue;
                return fail(errno);
            }
            if (in_p_ && in_p_->revents) feed_input();
            read_outputs();
            if (wake_p_ && wake_p_->revents) {
                std::uint64_t drained;
                [[maybe_unused]] ssize_t n = ::read(control_.wake.get(), &drained, sizeof drained);
            }
        }
        // The group outlives its leader only while a member is left, so its id still names those members.
        if (spec_.end_group_with_leader) ::kill(-pid_, SIGKILL);
        if (out_) out_->finish();
        if (err_) err_->finish();
        return result_;
    }

  private:
    enum class Ending { Running, Terminating, Killed };

    // A pause only holds standard output back; once it lifts after the exit, the leftover output gets a
    // full grace of its own, since the wait was ours and not the program's.
    void update_pause() {
        bool was = paused_;
        paused_ = out_paused_ && child_.out.open() && (*out_paused_)();
        if (was && !paused_ && reaped_) drain_until_ = std::max(drain_until_, after(now_, spec_.kill_grace));
    }

    void terminate_group() {
        ::kill(-pid_, SIGTERM);
        ending_ = Ending::Terminating;
        kill_at_ = after(now_, spec_.kill_grace);
    }

    void kill_group() {
        ::kill(-pid_, SIGKILL);
        ending_ = Ending::Killed;
    }

    void mark_reaped() {
        reaped_ = true;
        drain_until_ = after(now_, spec_.kill_grace);
        child_.in.reset();
    }

    void reap(bool blocking) {
        siginfo_t info{};
        int flags = WEXITED | WNOWAIT | (blocking ? 0 : WNOHANG);
        int rc;
        while ((rc = ::waitid(P_PID, static_cast<id_t>(pid_), &info, flags)) < 0 && errno == EINTR) {
        }
        if (rc < 0) {
            // Collected elsewhere (SIGCHLD ignored): its id may already be reused, so signal nothing.
            mark_reaped();
            return;
        }
        if (info.si_pid != pid_) return;
        // The leader is a zombie, so its group id cannot have been reused yet: safe to clear what it left.
        if (ending_ != Ending::Running) ::kill(-pid_, SIGKILL);
        int status = 0;
        while ((rc = ::waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
        }
        if (rc == pid_) {
            if (WIFEXITED(status)) result_.exit_code = WEXITSTATUS(status);
            if (WIFSIGNALED(status)) result_.term_signal = WTERMSIG(status);
        }
        mark_reaped();
    }

    IoResult<ProcessResult> fail(int code) {
        if (!reaped_) {
            ::kill(-pid_, SIGKILL);
            ending_ = Ending::Killed;
            reap(true);
        }
        return std::unexpected(os_error(code, "waiting for " + spec_.program));
    }

    // Turns a cancel or kill request and the time limit into signals, then looks whether the child ended.
    void act_on_requests() {
        int request = control_.request.load();
        if (ending_ == Ending::Running) {
            if (request >= kTerminate)
                result_.cancelled = true;
            else if (now_ >= limit_at_)
                result_.timed_out = true;
            // A kill request skips the polite step.
            if (request == kTerminate || result_.timed_out) terminate_group();
        }
        if (ending_ != Ending::Killed &&
            (request >= kKillNow || (ending_ == Ending::Terminating && now_ >= kill_at_)))
            kill_group();
        reap(false);
    }

    pollfd* add(const Fd& fd, short events) {
        if (!fd.open()) return nullptr;
        fds_[count_] = pollfd{fd.get(), events, 0};
        return &fds_[count_++];
    }

    Steady::time_point next_deadline() const {
        auto until = reaped_ && !paused_ ? drain_until_ : Steady::time_point::max();
        if (!reaped_ && ending_ == Ending::Running) until = std::min(until, limit_at_);
        if (!reaped_ && ending_ == Ending::Terminating) until = std::min(until, kill_at_);
        // Without a pidfd the exit is only seen by looking again.
        if (!reaped_ && !child_.pidfd.open()) until = std::min(until, now_ + std::chrono::milliseconds(20));
        return until;
    }

    // Polls the open pipes, the wake descriptor and the child's exit until the next deadline; poll's result.
    int wait_for_events() {
        count_ = 0;
        in_p_ = add(child_.in, POLLOUT);
        out_p_ = paused_ ? nullptr : add(child_.out, POLLIN);
        err_p_ = add(child_.err, POLLIN);
        wake_p_ = reaped_ && !paused_ ? nullptr : add(control_.wake, POLLIN);
        if (!reaped_) add(child_.pidfd, POLLIN);
        return ::poll(fds_, count_, poll_timeout(now_, next_deadline()));
    }

    void feed_input() {
        ssize_t n =
            ::write(child_.in.get(), input_.data(), std::min<std::size_t>(input_.size(), sizeof buffer_));
        if (n > 0) {
            input_.remove_prefix(static_cast<std::size_t>(n));
            if (input_.empty()) child_.in.reset();
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            // The child stopped reading (EPIPE): the rest of the input is not wanted.
            sigpipe_.consume();
            child_.in.reset();
        }
    }

    void read_outputs() {
        for (auto [p, fd, sink] :
             {std::tuple{out_p_, &child_.out, out_}, std::tuple{err_p_, &child_.err, err_}}) {
            if (!p || !p->revents) continue;
            ssize_t n = ::read(fd->get(), buffer_, sizeof buffer_);
            if (n > 0) {
                sink->feed(std::string_view(buffer_, static_cast<std::size_t>(n)));
            } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                fd->reset();
            }
        }
    }

    SigpipeBlock sigpipe_;
    Started& child_;
    const ProcessSpec& spec_;
    Sink* out_;
    Sink* err_;
    Control& control_;
    const std::function<bool()>* out_paused_;
    bool paused_ = false;
    ProcessResult result_;
    const pid_t pid_;
    Ending ending_ = Ending::Running;
    Steady::time_point now_;
    const Steady::time_point limit_at_;
    Steady::time_point kill_at_ = Steady::time_point::max();
    Steady::time_point drain_until_ = Steady::time_point::max();
    bool reaped_ = false;
    std::string_view input_;
    pollfd fds_[5];
    nfds_t count_ = 0;
    pollfd* in_p_ = nullptr;
    pollfd* out_p_ = nullptr;
    pollfd* err_p_ = nullptr;
    pollfd* wake_p_ = nullptr;
    char buffer_[64 * 1024];
};

IoResult<ProcessResult> pump(Started& child, const ProcessSpec& spec, Sink* out, Sink* err, Control& control,
                             const std::function<bool()>* out_paused = nullptr) {
    return Pump(child, spec, out, err, control, out_paused).run();
}

}  // namespace

IoResult<ProcessResult> run_process(const ProcessSpec& spec) {
    if (spec.cancel && spec.cancel->is_cancelled()) {
        ProcessResult never_started;
        never_started.cancelled = true;
        return never_started;
    }
    auto plan = make_plan(spec);
    if (!plan) return std::unexpected(plan.error());
    Control control;
    if (!control.wake.open()) return std::unexpected(os_error(errno, "cannot create an event descriptor"));
    bool pipe_out = spec.stdout_mode == OutputMode::Capture;
    bool pipe_err = spec.stderr_mode == OutputMode::Capture;
    auto child = spawn_child(spec, *plan, pipe_out, pipe_err);
    if (!child) return std::unexpected(child.error());
    CancelRegistration registration;
    if (spec.cancel) registration = spec.cancel->on_cancel([&control] { control.ask(kTerminate); });

    std::string out_text, err_text;
    bool out_cut = false, err_cut = false;
    Sink out(&out_text, &out_cut, spec.output_limit);
    Sink err(&err_text, &err_cut, spec.output_limit);
    auto result = pump(*child, spec, pipe_out ? &out : nullptr, pipe_err ? &err : nullptr, control);
    registration.reset();
    if (result) {
        result->out = std::move(out_text);
        result->err = std::move(err_text);
        result->out_truncated = out_cut;
        result->err_truncated = err_cut;
    }
    return result;
}

// --- Process ---

struct Process::Shared {
    ProcessSpec spec;
    ProcessLines lines;
    ChildPlan plan;
    Control control;
    std::thread reader;
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false;
    bool done = false;
    int pid = -1;
    std::optional<IoResult<ProcessResult>> result;

    void run() {
        set_thread_name("kzo-proc-io");
        bool pipe_out = lines.on_stdout_line || lines.on_stdout_piece || lines.on_stdout_chunk ||
                        spec.stdout_mode == OutputMode::Capture;
        bool pipe_err = lines.on_stderr_line || spec.stderr_mode == OutputMode::Capture;
        // Started from this thread because the child's death signal follows the thread that forked it.
        auto child = spawn_child(spec, plan, pipe_out, pipe_err);
        if (!child) {
            publish_end(std::unexpected(child.error()));
            return;
        }
        {
            std::lock_guard lock(mutex);
            started = true;
            pid = child->pid;
        }
        changed.notify_all();
        CancelRegistration registration;
        if (spec.cancel) registration = spec.cancel->on_cancel([this] { control.ask(kTerminate); });

        std::string out_text, err_text;
        bool out_cut = false, err_cut = false;
        std::optional<Sink> out, err;
        if (lines.on_stdout_chunk)
            out.emplace([&on = lines.on_stdout_chunk](std::string_view c, bool) { on(c); }, kStdoutChunk,
                        true);
        else if (lines.on_stdout_piece)
            out.emplace(lines.on_stdout_piece, spec.output_limit);
        else if (lines.on_stdout_line)
            out.emplace([&on = lines.on_stdout_line](std::string_view l, bool) { on(l); }, spec.output_limit);
        else if (pipe_out)
            out.emplace(&out_text, &out_cut, spec.output_limit);
        if (lines.on_stderr_line)
            err.emplace([&on = lines.on_stderr_line](std::string_view l, bool) { on(l); }, spec.output_limit);
        else if (pipe_err)
            err.emplace(&err_text, &err_cut, spec.output_limit);
        auto r =
            pump(*child, spec, out ? &*out : nullptr, err ? &*err : nullptr, control, &lines.stdout_paused);
        registration.reset();
        if (r) {
            r->out = std::move(out_text);
            r->err = std::move(err_text);
            r->out_truncated = out_cut;
            r->err_truncated = err_cut;
        }
        publish_end(std::move(r));
    }

    void publish_end(IoResult<ProcessResult> r) {
        {
            std::lock_guard lock(mutex);
            result.emplace(std::move(r));
            done = true;
        }
        changed.notify_all();
    }
};

Process::Process(std::unique_ptr<Shared> shared) : shared_(std::move(shared)) {}
Process::Process(Process&& other) noexcept = default;

Process& Process::operator=(Process&& other) noexcept {
    if (this != &other) {
        finish(true);
        shared_ = std::move(other.shared_);
    }
    return *this;
}

Process::~Process() {
    finish(true);
}

void Process::finish(bool kill_first) {
    if (!shared_) return;
    if (kill_first) {
        std::lock_guard lock(shared_->mutex);
        if (!shared_->done) shared_->control.ask(kKillNow);
    }
    if (shared_->reader.joinable()) shared_->reader.join();
    shared_.reset();
}

IoResult<Process> Process::start(ProcessSpec spec, ProcessLines lines) {
    auto plan = make_plan(spec);
    if (!plan) return std::unexpected(plan.error());
    auto shared = std::make_unique<Shared>();
    if (!shared->control.wake.open())
        return std::unexpected(os_error(errno, "cannot create an event descriptor"));
    shared->spec = std::move(spec);
    shared->lines = std::move(lines);
    shared->plan = std::move(*plan);
    Shared* s = shared.get();
    s->reader = std::thread([s] { s->run(); });
    std::unique_lock lock(s->mutex);
    s->changed.wait(lock, [&] { return s->started || s->done; });
    if (!s->started) {
        IoError error = s->result->error();
        lock.unlock();
        s->reader.join();
        return std::unexpected(std::move(error));
    }
    lock.unlock();
    return Process(std::move(shared));
}

int Process::pid() const {
    if (!shared_) return -1;
    std::lock_guard lock(shared_->mutex);
    return shared_->pid;
}

IoResult<ProcessResult> Process::wait() {
    if (!shared_) return std::unexpected(IoError::make(IoErrorKind::InvalidInput, "no process"));
    std::unique_lock lock(shared_->mutex);
    shared_->changed.wait(lock, [&] { return shared_->done; });
    return *shared_->result;
}

bool Process::wait_for(std::chrono::milliseconds limit) {
    if (!shared_) return true;
    std::unique_lock lock(shared_->mutex);
    return shared_->changed.wait_for(lock, limit, [&] { return shared_->done; });
}

void Process::terminate() {
    if (shared_) shared_->control.ask(kTerminate);
}

void Process::kill() {
    if (shared_) shared_->control.ask(kKillNow);
}

void Process::resume_output() {
    if (shared_) shared_->control.ask(kNoRequest);
}

// --- ProcessWatch ---

ProcessWatch& ProcessWatch::operator=(ProcessWatch&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

ProcessWatch::~ProcessWatch() {
    if (fd_ >= 0) ::close(fd_);
}

bool ProcessWatch::wait_for(std::chrono::milliseconds limit) const {
    if (fd_ < 0) return true;
    auto until = after(Steady::now(), limit);
    while (true) {
        pollfd p{fd_, POLLIN, 0};
        int rc = ::poll(&p, 1, poll_timeout(Steady::now(), until));
        if (rc > 0) return true;
        if (rc == 0) return false;
        if (errno != EINTR) return false;
    }
}

IoResult<ProcessWatch> watch_process_exit(int pid) {
    if (pid <= 0)
        return std::unexpected(
            IoError::make(IoErrorKind::InvalidInput, "bad process id " + std::to_string(pid)));
    int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0) {
        int code = errno;
        if (code == ESRCH)
            return std::unexpected(
                IoError{IoErrorKind::NotFound, "no process with id " + std::to_string(pid), code});
        return std::unexpected(os_error(code, "cannot watch process " + std::to_string(pid)));
    }
    return ProcessWatch(fd);
}

IoResult<DetachedProcess> start_detached(const ProcessSpec& spec) {
    auto plan = make_plan(spec);
    if (!plan) return std::unexpected(plan.error());
    plan->detached = true;
    ProcessSpec quiet = spec;
    quiet.stdin_data.reset();
    quiet.stdout_mode = OutputMode::Discard;
    quiet.stderr_mode = OutputMode::Discard;
    auto child = spawn_child(quiet, *plan, false, false);
    if (!child) return std::unexpected(child.error());
    if (child->pidfd.get() < 0) return std::unexpected(os_error(errno, "cannot watch " + spec.program));
    DetachedProcess out{child->pid, ProcessWatch(child->pidfd.release())};
    return out;
}

bool DetachedProcess::ended() {
    if (!watch.wait_for(std::chrono::milliseconds(0))) return false;
    // Our child until we end: collected here so it leaves no zombie behind.
    ::waitpid(pid, nullptr, WNOHANG);
    return true;
}

}  // namespace kzo::platform
