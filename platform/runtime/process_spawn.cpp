/*
 * Turns a process description into a running program with fork and execve. make_plan does
 * everything that can fail early or allocate: it checks the strings, builds the environment and
 * finds the executable. spawn_child then opens the streams and forks, and the child does its
 * remaining setup with system calls alone. A close-on-exec report pipe links the two sides: a
 * successful exec closes it and the parent reads end of file, while a failed step sends its stage
 * and errno through it. The plan owns the strings that argv and envp point into, so it must stay
 * in place and unchanged until the fork.
 */
#include "platform/runtime/process_spawn.hpp"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>

#ifndef CLOSE_RANGE_CLOEXEC
// System headers may lack this flag although the kernel knows it; the value is part of the kernel
// interface.
#define CLOSE_RANGE_CLOEXEC (1U << 2)
#endif

extern char** environ;

namespace kzo::platform::process_parts {

// Keeps the error derived from the errno value but replaces its text with what was attempted, a
// colon and the system's wording.
IoError os_error(int code, const std::string& what) {
    return IoError::from_errno(code).with_text(what + ": " + os_error_text(code));
}

namespace {

// Exec takes C strings, which end at the first NUL, so an argument "a\0b" would silently reach the
// program as "a".
bool has_nul(std::string_view s) {
    return s.find('\0') != std::string_view::npos;
}

// Changes apply in order, so the last one for a repeated name wins.
std::vector<std::string> child_environment(const ProcessSpec& spec) {
    std::vector<std::string> env;
    if (!spec.clean_environment)
        for (char** e = environ; e && *e; ++e) env.emplace_back(*e);
    for (const auto& change : spec.environment) {
        // The "=" keeps the match exact: a change to PATH drops "PATH=/bin" but leaves
        // "PATH_EXTRA=1" alone.
        std::string prefix = change.name + "=";
        std::erase_if(env, [&](const std::string& entry) { return entry.starts_with(prefix); });
        if (change.value) env.push_back(prefix + *change.value);
    }
    return env;
}

// Yields the path for execve, which does no PATH search itself. A name with a slash is not checked
// here; if it is unusable, exec fails in the child and that error is reported.
IoResult<std::string> resolve_program(const std::string& program, const std::vector<std::string>& env) {
    if (program.find('/') != std::string::npos) {
        std::filesystem::path p(program);
        if (p.is_relative()) {
            std::error_code ec;
            auto here = std::filesystem::current_path(ec);
            if (ec) return std::unexpected(os_error(ec.value(), "cannot resolve " + program));
            // Made absolute now because the child changes to its working folder before exec, which
            // would otherwise change what a relative path means.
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
    // Reached when the environment starts out empty or a change removed PATH. Our PATH, or the
    // fixed list, then serves the search only and is not added to the child's environment.
    if (!found_var) {
        const char* ours = std::getenv("PATH");
        search = ours ? ours : "/usr/local/bin:/usr/bin:/bin";
    }
    // A file that exists but may not be executed does not stop the search, since a later folder
    // may hold a usable one. It only turns the final answer from NotFound into PermissionDenied.
    bool denied = false;
    std::string_view rest = search;
    while (true) {
        auto colon = rest.find(':');
        // For "/a::/b" the pieces are "/a", "" and "/b". Without a further colon the count is
        // npos, which takes all that remains.
        std::string_view dir = rest.substr(0, colon);
        // Empty and relative entries would mean "wherever we happen to be": never searched.
        if (!dir.empty() && dir.front() == '/') {
            std::string candidate = std::string(dir) + "/" + program;
            struct stat st {};
            // Only regular files count; a folder of the same name would pass the X_OK check too.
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

}  // namespace

// Runs before any fork, so a malformed spec or a bare name that cannot be found costs no child.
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
    // Must come before resolve_program, which searches the PATH found in this environment.
    plan.env_store = child_environment(spec);
    auto path = resolve_program(spec.program, plan.env_store);
    if (!path) return std::unexpected(path.error());
    plan.path = std::move(*path);
    if (spec.working_folder) {
        plan.folder = spec.working_folder->string();
        // An empty plan.folder means "stay where we are" to the child, so an empty folder given by
        // the caller is refused rather than ignored.
        if (plan.folder.empty() || has_nul(plan.folder)) return invalid("bad working folder");
    }
    plan.arg_store.reserve(spec.args.size() + 1);
    // argv[0] is the name as the caller wrote it, not the resolved path.
    plan.arg_store.push_back(spec.program);
    plan.arg_store.insert(plan.arg_store.end(), spec.args.begin(), spec.args.end());
    return plan;
}

namespace {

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
// Small enough that a pipe write delivers it in one piece, so the parent needs no loop to assemble
// it.
struct ChildReport {
    int stage;
    int error;
};

// _exit skips the exit handlers and stdio buffers copied from the parent, which would otherwise
// run or be flushed twice.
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
    // A negative entry marks an inherited stream: it is neither lifted here nor replaced below. As
    // an example of the clash avoided, with out_fd at 0 the dup2 for stdin would overwrite it
    // before stdout was set up.
    int std_fds[3] = {in_fd, out_fd, err_fd};
    for (int& fd : std_fds)
        if (fd >= 0 && (fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 3)) < 0) child_fail(report_fd, kStageSetup, errno);

    if (plan.detached) {
        if (::setsid() < 0) child_fail(report_fd, kStageSetup, errno);
        if (plan.let_go) {
            // This middle child ends at once, so the program's parent becomes the system's reaper and
            // nothing of ours waits for it; the report pipe stays with the program until its exec.
            pid_t program = ::fork();
            if (program < 0) child_fail(report_fd, kStageSetup, errno);
            if (program > 0) ::_exit(0);
        }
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

    // dup2 leaves the new descriptor without close-on-exec, so these three survive exec while the
    // lifted copies do not.
    for (int target = 0; target < 3; ++target)
        if (std_fds[target] >= 0 && ::dup2(std_fds[target], target) < 0)
            child_fail(report_fd, kStageSetup, errno);

    if (!plan.folder.empty() && ::chdir(plan.folder.c_str()) != 0) child_fail(report_fd, kStageFolder, errno);

    // Nothing else of ours may leak into the program (sockets, lock files, other children's pipes).
    if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
        // Fallback where close_range is not available: closes number by number up to the soft
        // limit, or 65536 if that is unknown or unlimited. report_fd is spared because a failed
        // exec still needs it; being close-on-exec, it closes itself on success.
        struct rlimit lim {};
        rlim_t top =
            ::getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY ? lim.rlim_cur : 65536;
        for (rlim_t fd = 3; fd < top; ++fd)
            if (static_cast<int>(fd) != report_fd) ::close(static_cast<int>(fd));
    }
    ::execve(plan.path.c_str(), plan.argv.data(), plan.envp.data());
    // execve returns only on failure.
    child_fail(report_fd, kStageExec, errno);
}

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

// Each pipe end has its own status flags, so the child's end stays blocking as ordinary programs
// expect.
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
        // pipe2 puts the read end first and the write end second, so for stdin the parent keeps
        // the second and for output the first.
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

}  // namespace

// Returns only once the program is executing or its failure is known, because the read on the
// report pipe blocks until one or the other.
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

    // Taken before the fork so the child can compare it with getppid and notice that we died in
    // between.
    pid_t parent = ::getpid();
    pid_t pid = ::fork();
    if (pid < 0) return std::unexpected(os_error(errno, "cannot start " + spec.program));
    if (pid == 0)
        child_main(plan, child_in.get(), child_out.get(), child_err.get(), report->second.get(), parent);

    s.pid = pid;
    // Our copies of the child's ends must go: while we held the write ends, the output pipes would
    // never reach end of file, and the report read below would block forever after a successful
    // exec.
    child_in.reset();
    child_out.reset();
    child_err.reset();
    report->second.reset();
    ChildReport r{};
    ssize_t n;
    while ((n = ::read(report->first.get(), &r, sizeof r)) < 0 && errno == EINTR) {
    }
    // Zero bytes is end of file, taken as a successful exec. With let_go the pid collected here is
    // the middle child, as the program itself is not our child.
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
    if (plan.let_go) {
        // Only the middle child is ours, and it has ended or is about to.
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        // The middle child's number means nothing once collected, so no pid and no pidfd are
        // handed out.
        s.pid = -1;
        return s;
    }
    // Opened before anything here collects the child, so the number still refers to it and cannot
    // have passed to another process.
    s.pidfd = Fd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    return s;
}

}  // namespace kzo::platform::process_parts
