#pragma once
// The one way the program starts outside programs. No shell is involved: the program gets exactly the
// argument vector given. The child runs in its own process group so a time limit or a cancel ends it with
// everything it started; it dies with the thread that started it (PR_SET_PDEATHSIG) and inherits no
// descriptor but its standard three.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/io_error.hpp"
#include "platform/runtime/cancel_token.hpp"

namespace kzo::platform {

enum class OutputMode {
    Capture,  // piped to us
    Discard,  // /dev/null
    Inherit,  // our own stdout / stderr
};

// Sets `name` to `value`, or removes it when value is empty.
struct EnvChange {
    std::string name;
    std::optional<std::string> value;
};

inline constexpr std::size_t kDefaultOutputLimit = 16 * 1024 * 1024;
inline constexpr std::chrono::milliseconds kDefaultKillGrace{2000};

struct ProcessSpec {
    // A path (relative ones are taken from our working folder) or a bare name looked up on PATH: the PATH
    // the child will have when the changes below set one, else ours. Empty PATH entries are skipped.
    std::string program;
    // Arguments after argv[0] (which is `program`).
    std::vector<std::string> args;
    std::optional<std::filesystem::path> working_folder;
    // Start from an empty environment instead of ours; the changes apply on top either way.
    bool clean_environment = false;
    std::vector<EnvChange> environment;
    // Written to the child's stdin, which is then closed; none: stdin is /dev/null.
    std::optional<std::string> stdin_data;
    OutputMode stdout_mode = OutputMode::Capture;
    OutputMode stderr_mode = OutputMode::Capture;
    // Past it the group gets SIGTERM, then SIGKILL after kill_grace.
    std::optional<std::chrono::milliseconds> time_limit;
    // Cancelling ends the group the same way.
    std::optional<CancelToken> cancel;
    // Bytes kept per captured stream; the rest is read and dropped so the child never blocks on a full pipe.
    // For line callbacks, the longest line delivered whole (a longer one arrives in pieces of this size).
    std::size_t output_limit = kDefaultOutputLimit;
    // Also how long output is still read after the child exited while something it left behind holds the
    // pipes open.
    std::chrono::milliseconds kill_grace = kDefaultKillGrace;
    // Whatever the program left running in its group is killed once its output was read (or given up on),
    // as a job that ends with its program.
    bool end_group_with_leader = false;
};

struct ProcessResult {
    std::optional<int> exit_code;    // when the program exited
    std::optional<int> term_signal;  // when a signal ended it
    std::string out;                 // captured stdout (up to output_limit)
    std::string err;                 // captured stderr (up to output_limit)
    bool out_truncated = false;
    bool err_truncated = false;
    bool timed_out = false;
    // Reading stopped kill_grace after the exit while something the program started still held a pipe open.
    bool output_cut_off = false;
    // Ended (or, with a token cancelled beforehand, never started) because of a cancel or kill.
    bool cancelled = false;

    bool succeeded() const { return exit_code == 0 && !timed_out && !cancelled; }
};

// Starts the program and waits for its end. Errors: InvalidInput for a malformed spec, NotFound or
// PermissionDenied (and the like) when the program or working folder cannot be used; these come from the
// child itself when exec fails, never as an exit code.
IoResult<ProcessResult> run_process(const ProcessSpec& spec);

// Per-line callbacks for a running program, called on its reader thread ("kzo-proc-io"), without the
// "\n". A last line without one is delivered at the end. A stream with a callback is piped whatever its
// OutputMode says, and is not kept in the result. Callbacks must not throw.
inline constexpr std::size_t kStdoutChunk = 4096;

struct ProcessLines {
    std::function<void(std::string_view)> on_stdout_line;
    std::function<void(std::string_view)> on_stderr_line;
    // In place of on_stdout_line: also tells whether the piece ends its line (false for the leading pieces
    // of a line longer than output_limit).
    std::function<void(std::string_view, bool line_end)> on_stdout_piece;
    // In place of both: standard output as it is read, in pieces of at most kStdoutChunk bytes, not cut at
    // line feeds (a program that redraws its progress with backspaces never ends a line).
    std::function<void(std::string_view)> on_stdout_chunk;
    // Asked before each wait: while true, standard output is not read (standard error still is), so a
    // consumer with a full queue holds the program back without blocking the reader. Process::resume_output
    // asks again. The wait for leftover output after the exit does not run out while paused.
    std::function<bool()> stdout_paused;
};

// A program running in the background: for long-running tools whose progress arrives line by line.
class Process {
  public:
    Process(Process&& other) noexcept;
    Process& operator=(Process&& other) noexcept;
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    // Kills the group at once if it still runs, and waits for the reader thread.
    ~Process();

    static IoResult<Process> start(ProcessSpec spec, ProcessLines lines = {});

    int pid() const;
    // Blocks until the program ended and its output was read.
    IoResult<ProcessResult> wait();
    // True once ended (waiting up to `limit` for it).
    bool wait_for(std::chrono::milliseconds limit);
    // SIGTERM to the group, SIGKILL after the grace: as a cancel does.
    void terminate();
    // SIGKILL to the group now.
    void kill();
    // Wakes the reader to ask ProcessLines::stdout_paused again.
    void resume_output();

  private:
    struct Shared;
    explicit Process(std::unique_ptr<Shared> shared);
    void finish(bool kill_first);
    std::unique_ptr<Shared> shared_;
};

struct DetachedProcess;

// Watches any process (not only our children) for its end, through a pidfd.
class ProcessWatch {
  public:
    ProcessWatch(ProcessWatch&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    ProcessWatch& operator=(ProcessWatch&& other) noexcept;
    ProcessWatch(const ProcessWatch&) = delete;
    ProcessWatch& operator=(const ProcessWatch&) = delete;
    ~ProcessWatch();

    // True when the process has ended, waiting up to `limit` (zero: just look).
    bool wait_for(std::chrono::milliseconds limit) const;
    // Readable once the process ended, for a poll loop or an Asio descriptor.
    int fd() const { return fd_; }

  private:
    friend IoResult<ProcessWatch> watch_process_exit(int pid);
    friend IoResult<DetachedProcess> start_detached(const ProcessSpec& spec);
    explicit ProcessWatch(int fd) : fd_(fd) {}
    int fd_ = -1;
};

// NotFound when no such process exists.
IoResult<ProcessWatch> watch_process_exit(int pid);

// A program started on its own: a session of its own, its standard streams on /dev/null, not ended with
// us and never waited for; its end is seen through the watch.
struct DetachedProcess {
    int pid = -1;
    ProcessWatch watch;
    // Looks without waiting.
    bool ended();
};
IoResult<DetachedProcess> start_detached(const ProcessSpec& spec);

// A program started and let go: as detached, but not our child (a middle child starts it and is collected
// at once), so it never waits to be collected and nothing of ours waits for it. Answers once the program
// is executing, or with why it could not be started.
IoResult<void> start_let_go(const ProcessSpec& spec);

}  // namespace kzo::platform
