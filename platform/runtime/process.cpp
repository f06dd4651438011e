/*
 * Runs child programs and moves their input and output through one poll loop, the Pump.
 * run_process pumps on the calling thread and returns the whole result, while Process::start gives
 * the child a thread of its own whose Shared state hands the pid and the final result over under a
 * mutex. Cancels and kills from other threads only raise a level in Control and wake the loop,
 * which then signals the child's process group itself. start_detached and start_let_go run no
 * pump, so they collect neither output nor an exit code.
 */
#include "platform/runtime/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/runtime/process_spawn.hpp"
#include "platform/runtime/thread.hpp"

namespace kzo::platform {

namespace {

using Steady = std::chrono::steady_clock;
using process_parts::ChildPlan;
using process_parts::Fd;
using process_parts::make_plan;
using process_parts::os_error;
using process_parts::spawn_child;
using process_parts::Started;

// Requests from other threads (a cancel, kill()) reach the I/O loop through an eventfd.
enum Request : int { kNoRequest = 0, kTerminate = 1, kKillNow = 2 };

// The level only rises while the child runs. It is stored before the wake, so the loop finds it
// when it looks again.
struct Control {
    Fd wake{::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)};
    std::atomic<int> request{kNoRequest};

    void ask(int level) noexcept {
        int current = request.load();
        // A failed exchange reloads current, so the loop stops once an equal or higher level is
        // stored: a late terminate never lowers a kill. Asking for kNoRequest changes nothing here
        // and still wakes the loop.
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
    // The limit is at least 1, because feed divides by it and deliver cuts pieces of that size.
    Sink(std::function<void(std::string_view, bool)> on_piece, std::size_t limit, bool raw = false)
        : on_piece_(std::move(on_piece)), limit_(std::max<std::size_t>(limit, 1)), raw_(raw) {}

    // Being noexcept, a callback that throws ends the program.
    void feed(std::string_view data) noexcept {
        if (buffer_) {
            // With a limit of 10 and 8 bytes kept, 5 new bytes leave room for 2: those are added
            // and truncated is set. The rest is still read from the pipe and dropped, so the child
            // does not block on it.
            std::size_t room = limit_ - std::min(limit_, buffer_->size());
            if (data.size() > room) *truncated_ = true;
            buffer_->append(data.substr(0, room));
            return;
        }
        if (raw_) {
            if (!data.empty()) deliver(data, false);
            return;
        }
        // Reads do not end at line ends: "ab" and then "c\nd" delivers "abc" and keeps "d" in
        // partial_.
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
        // A line without an end must not grow without bound. With a limit of 4, 10 waiting bytes
        // go out as two pieces of 4 and 2 stay; of exactly 8, only 4 go out.
        if (partial_.size() > limit_) {
            std::size_t whole = partial_.size() / limit_ * limit_;
            if (whole == partial_.size()) whole -= limit_;  // keep the last piece: a "\n" may follow
            deliver(std::string_view(partial_).substr(0, whole), false);
            partial_.erase(0, whole);
        }
    }

    // Text after the last newline counts as a full line once the stream has ended.
    void finish() noexcept {
        if (on_piece_ && !partial_.empty()) deliver(partial_);
        partial_.clear();
    }

  private:
    void deliver(std::string_view line, bool ends = true) noexcept {
        // With a limit of 4, "abcdefghij" gives "abcd" and "efgh" marked as unfinished, then "ij"
        // with the caller's flag. An empty line still makes one call.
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
    // The mask belongs to the thread, so the object must go on the thread that made it. The child
    // is spawned before a Pump exists and does not inherit this block.
    SigpipeBlock() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
    }
    SigpipeBlock(const SigpipeBlock&) = delete;
    SigpipeBlock& operator=(const SigpipeBlock&) = delete;
    ~SigpipeBlock() {
        // If the caller had SIGPIPE blocked already, its mask needs no change. Otherwise a pending
        // signal is taken first, as restoring the mask would deliver it.
        if (!sigismember(&old_, SIGPIPE)) {
            consume();
            pthread_sigmask(SIG_SETMASK, &old_, nullptr);
        }
    }
    void consume() {
        // With a zero timeout sigtimedwait only collects what is pending and fails at once when
        // nothing is.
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
        // Without input the pipe is closed at once, so a child that reads stdin sees its end
        // instead of waiting.
        if (child_.in.open() && input_.empty()) child_.in.reset();
    }

    IoResult<ProcessResult> run() {
        while (true) {
            now_ = Steady::now();
            // Signals go out only before the child is collected; afterwards its id may belong to
            // another process.
            if (!reaped_) act_on_requests();
            update_pause();
            if (reaped_ && !child_.out.open() && !child_.err.open()) break;
            // A descendant that inherited the pipes can hold them open long after the child's
            // exit. Waiting ends after the grace time, and the result says that output may be
            // missing.
            if (reaped_ && now_ >= drain_until_ && !paused_) {
                result_.output_cut_off = true;
                break;
            }
            if (wait_for_events() < 0) {
                if (errno == EINTR) continue;
                return fail(errno);
            }
            // Any event bit counts: when the reader is gone poll reports an error, and the write
            // then fails and closes the pipe.
            if (in_p_ && in_p_->revents) feed_input();
            read_outputs();
            // The counter has to be read back to zero, or poll would return at once on every
            // round.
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
    // Moves forward only, from Running to Killed either directly or through Terminating. Whether
    // the child has been collected is kept apart, in reaped_.
    enum class Ending { Running, Terminating, Killed };

    // A pause only holds standard output back; once it lifts after the exit, the leftover output gets a
    // full grace of its own, since the wait was ours and not the program's.
    void update_pause() {
        bool was = paused_;
        // Asked again on each round while stdout is open. Another thread that lifts the pause must
        // wake the loop, which resume_output does.
        paused_ = out_paused_ && child_.out.open() && (*out_paused_)();
        if (was && !paused_ && reaped_) drain_until_ = std::max(drain_until_, after(now_, spec_.kill_grace));
    }

    void terminate_group() {
        ::kill(-pid_, SIGTERM);
        // The negative id addresses the whole process group, so the child's own children get the
        // signal too.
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
        // WNOWAIT looks at the exit without collecting it. The zombie keeps the id reserved until
        // the group has been signalled below, and waitpid then collects it.
        int flags = WEXITED | WNOWAIT | (blocking ? 0 : WNOHANG);
        int rc;
        while ((rc = ::waitid(P_PID, static_cast<id_t>(pid_), &info, flags)) < 0 && errno == EINTR) {
        }
        if (rc < 0) {
            // Collected elsewhere (SIGCHLD ignored): its id may already be reused, so signal nothing.
            mark_reaped();
            return;
        }
        // With WNOHANG and a child still running, waitid succeeds and leaves si_pid at the 0 it
        // was set to.
        if (info.si_pid != pid_) return;
        // The leader is a zombie, so its group id cannot have been reused yet: safe to clear what it left.
        if (ending_ != Ending::Running) ::kill(-pid_, SIGKILL);
        int status = 0;
        while ((rc = ::waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
        }
        if (rc == pid_) {
            // One of the two is set, depending on whether the child exited or died of a signal.
            if (WIFEXITED(status)) result_.exit_code = WEXITSTATUS(status);
            if (WIFSIGNALED(status)) result_.term_signal = WTERMSIG(status);
        }
        mark_reaped();
    }

    IoResult<ProcessResult> fail(int code) {
        // A failing poll leaves no way to go on, so the group is killed and the child collected
        // with a blocking wait, which leaves no zombie.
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
        // The cause is recorded once, when the ending starts: a cancel wins over a time limit due
        // in the same round, and one that comes after a timeout does not set cancelled.
        if (ending_ == Ending::Running) {
            if (request >= kTerminate)
                result_.cancelled = true;
            else if (now_ >= limit_at_)
                result_.timed_out = true;
            // A kill request skips the polite step.
            if (request == kTerminate || result_.timed_out) terminate_group();
        }
        // With a time limit of 10 s and a grace of 2 s, SIGTERM goes out at 10 s and SIGKILL at 12
        // s if the child still runs. A kill request cuts the grace short.
        if (ending_ != Ending::Killed &&
            (request >= kKillNow || (ending_ == Ending::Terminating && now_ >= kill_at_)))
            kill_group();
        reap(false);
    }

    pollfd* add(const Fd& fd, short events) {
        // Closed descriptors take no slot and give null, which is why callers test the pointer
        // before revents.
        if (!fd.open()) return nullptr;
        fds_[count_] = pollfd{fd.get(), events, 0};
        return &fds_[count_++];
    }

    // Only the deadline of the current phase counts: the time limit while running, the kill after
    // SIGTERM, the drain after the exit. With none of them poll waits for events alone.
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
        // While paused stdout is not read, so its pipe fills and the child's writes wait.
        out_p_ = paused_ ? nullptr : add(child_.out, POLLIN);
        err_p_ = add(child_.err, POLLIN);
        // After the exit requests no longer matter, but during a pause the wake must still be
        // watched, or a resume would go unnoticed.
        wake_p_ = reaped_ && !paused_ ? nullptr : add(control_.wake, POLLIN);
        // Left out once the child is collected, since a pidfd stays readable after the exit and
        // would keep poll from sleeping.
        if (!reaped_) add(child_.pidfd, POLLIN);
        return ::poll(fds_, count_, poll_timeout(now_, next_deadline()));
    }

    void feed_input() {
        ssize_t n =
            ::write(child_.in.get(), input_.data(), std::min<std::size_t>(input_.size(), sizeof buffer_));
        if (n > 0) {
            // A write may take only part of the input; the rest waits for the next round. Closing
            // after the last byte shows the child the end of its input.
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
            // One read of at most 64 KiB per stream and round, so a busy stream holds up neither
            // the other one nor a request.
            ssize_t n = ::read(fd->get(), buffer_, sizeof buffer_);
            if (n > 0) {
                sink->feed(std::string_view(buffer_, static_cast<std::size_t>(n)));
            } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                // The end of the stream or a real error closes our side; run ends once both
                // outputs are closed and the child is collected.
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
    // Computed from now_ in the constructor, so it must stay declared after it.
    const Steady::time_point limit_at_;
    Steady::time_point kill_at_ = Steady::time_point::max();
    Steady::time_point drain_until_ = Steady::time_point::max();
    bool reaped_ = false;
    // A view into the spec's stdin_data, so the spec must outlive the pump.
    std::string_view input_;
    // Five slots at most: stdin, stdout, stderr, the wake descriptor and the pidfd.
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
    // Already cancelled means no child is started, and the answer is a result with cancelled set,
    // not an error.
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
    // The callback points at the local control, so it is taken off before that goes.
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
    // A failed spawn sets done without started, which is how start tells it from a child that
    // ended quickly.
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
        // The first one set takes the stream: chunk, piece, line, then plain capture. With a
        // callback the result's out stays empty. The callbacks run on this reader thread.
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
        // The process held so far is killed and waited for before its state is replaced.
        finish(true);
        shared_ = std::move(other.shared_);
    }
    return *this;
}

Process::~Process() {
    finish(true);
}

// Blocks until the reader thread has ended, and only then frees the state it uses. It must not run
// on that thread, for example from an output callback, since a thread cannot join itself.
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
    // Waits for the spawn to succeed or fail, so the caller gets a spawn error from here and a
    // returned Process has a valid pid.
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
    // Returns a copy, so waiting again gives the same result.
    return *shared_->result;
}

bool Process::wait_for(std::chrono::milliseconds limit) {
    if (!shared_) return true;
    std::unique_lock lock(shared_->mutex);
    return shared_->changed.wait_for(lock, limit, [&] { return shared_->done; });
}

void Process::terminate() {
    // Only asks: the reader thread sends the signal, and wait tells when the child is gone.
    if (shared_) shared_->control.ask(kTerminate);
}

void Process::kill() {
    if (shared_) shared_->control.ask(kKillNow);
}

void Process::resume_output() {
    // Raises no request but wakes the loop, which then calls stdout_paused again.
    if (shared_) shared_->control.ask(kNoRequest);
}

// --- ProcessWatch ---

ProcessWatch& ProcessWatch::operator=(ProcessWatch&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        // The other watch is left with -1, so the descriptor is closed once.
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

ProcessWatch::~ProcessWatch() {
    if (fd_ >= 0) ::close(fd_);
}

bool ProcessWatch::wait_for(std::chrono::milliseconds limit) const {
    // A watch without a descriptor counts as ended.
    if (fd_ < 0) return true;
    // The deadline is fixed before the loop, so interrupted polls do not lengthen the wait.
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
        // Saved first, because building the message may change errno.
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
    // The caller's spec stays as it is; the copy drops stdin data and captured output, as no pump
    // will serve them.
    ProcessSpec quiet = spec;
    quiet.stdin_data.reset();
    quiet.stdout_mode = OutputMode::Discard;
    // A copy of this program started again keeps our error output: what it says there is the user's.
    quiet.stderr_mode = spec.stderr_mode == OutputMode::Inherit ? OutputMode::Inherit : OutputMode::Discard;
    auto child = spawn_child(quiet, *plan, false, false);
    if (!child) return std::unexpected(child.error());
    if (child->pidfd.get() < 0) return std::unexpected(os_error(errno, "cannot watch " + spec.program));
    // release hands the descriptor over to the watch, so it stays open when child goes.
    DetachedProcess out{child->pid, ProcessWatch(child->pidfd.release())};
    return out;
}

IoResult<void> start_let_go(const ProcessSpec& spec) {
    auto plan = make_plan(spec);
    if (!plan) return std::unexpected(plan.error());
    plan->detached = true;
    // Nothing is handed back to watch or collect the program; the caller learns only whether the
    // start worked.
    plan->let_go = true;
    ProcessSpec quiet = spec;
    quiet.stdin_data.reset();
    quiet.stdout_mode = OutputMode::Discard;
    quiet.stderr_mode = OutputMode::Discard;
    auto child = spawn_child(quiet, *plan, false, false);
    if (!child) return std::unexpected(child.error());
    return {};
}

bool DetachedProcess::ended() {
    // A zero limit only looks and does not wait.
    if (!watch.wait_for(std::chrono::milliseconds(0))) return false;
    // Our child until we end: collected here so it leaves no zombie behind.
    ::waitpid(pid, nullptr, WNOHANG);
    return true;
}

}  // namespace kzo::platform
