#pragma once
// How every helper program (yt-dlp, gallery-dl, ffmpeg, the runtimes) is started and read. The child runs
// in a process group of its own, so a stop ends it with everything it started (yt-dlp's ffmpeg too); its
// standard error is kept as the last 20 lines and the first 50 warnings, its standard output arrives as
// lines through a 64-line queue. A full queue only pauses the reading of standard output, so the one
// reader thread of the process never blocks.

#include <chrono>
#include <cstddef>
#include <deque>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/process.hpp"
#include "tools/helpers/marks.hpp"
#include "tools/helpers/run_captured.hpp"

namespace kzo::tools {

// What a helper start is given: program, arguments, environment changes, working folder, time limit.
struct HelperCommand {
    std::filesystem::path program;
    std::vector<std::string> args;
    std::vector<platform::EnvChange> environment;
    std::optional<std::filesystem::path> working_folder;
    std::optional<std::chrono::milliseconds> time_limit;

    // Sets (or, with none, removes) a variable; a later change of the same name replaces an earlier one.
    void set_env(std::string_view name, std::optional<std::string> value);
    // The change the command makes to a variable: none when it leaves it alone.
    const platform::EnvChange* env_change(std::string_view name) const;
};

inline constexpr std::size_t kHelperQueueLines = 64;
inline constexpr std::size_t kHelperTailLines = 20;
inline constexpr std::size_t kHelperWarnings = 50;
inline constexpr std::chrono::milliseconds kHelperGrace{2000};

// A new command with PYTHONIOENCODING=utf-8, the work folder as its working folder and the private scratch
// folder as TMPDIR, TEMP and TMP (each unless already set).
HelperCommand helper_command(const std::filesystem::path& program);

// The text itself, or BadArgument for a carriage return, line feed or NUL inside.
std::expected<std::string, ProcError> check_argument(std::string_view text);

// The PATH entries kept for a helper: absolute folders that exist (links followed), in their order.
std::vector<std::string> clean_search_path(std::string_view path);

// The tool folder (named yt-dlp, ffmpeg, gallery-dl, node or deno and holding current.json) a path lies in.
std::optional<std::filesystem::path> tool_folder_of(const std::filesystem::path& path);

// From the shutdown on, every helper start fails with "... Kivo Download Manager is closing".
void set_helpers_closing();
bool helpers_closing();
// Only for tests that shut a program down and run others after it in the same process.
void reopen_helpers_for_tests();

// One piece of standard output: a line without its "\n", or a leading piece of a longer one.
struct HelperLine {
    std::string text;
    bool cut = false;  // more of the same line follows
};

struct HelperOptions {
    // The longest line delivered whole; longer ones arrive in pieces of this size.
    std::size_t line_limit = 64 * 1024;
    // Keep every standard-error line (up to stderr_keep_bytes), not only the tail.
    bool keep_all_stderr = false;
    std::size_t stderr_keep_bytes = 1 << 20;
};

// The helpers one thread starts while a watch is set on it: a stop from another thread ends the one that
// runs and every later one, so a blocking look-up never outlives its run's stop.
struct HelperWatch {
    std::mutex mutex;
    bool stopped = false;
    std::weak_ptr<void> current;  // the running helper's shared record
};

// Sets `watch` on the calling thread for the guard's life.
class WatchedHelpers {
  public:
    explicit WatchedHelpers(HelperWatch& watch);
    ~WatchedHelpers();
    WatchedHelpers(const WatchedHelpers&) = delete;
    WatchedHelpers& operator=(const WatchedHelpers&) = delete;

  private:
    HelperWatch* previous_;
};

// Ends the watched helper that runs (its reader ends it within 100 ms) and every one started later.
void stop_watched_helpers(HelperWatch& watch);

class HelperChild {
  public:
    HelperChild(HelperChild&&) noexcept;
    HelperChild& operator=(HelperChild&&) noexcept;
    HelperChild(const HelperChild&) = delete;
    HelperChild& operator=(const HelperChild&) = delete;
    // Ends the group if it still runs, then releases the in-use marks.
    ~HelperChild();

    const std::string& tool() const { return tool_; }
    int pid() const;

    // The next piece of standard output; none once the output is over. Blocks.
    std::optional<HelperLine> next_line();
    // Reading stopped 2 s after the exit while something the helper started still held its output.
    bool gave_up() const { return gave_up_; }
    // True once the helper ended and its output was read (waiting up to `limit`).
    bool exited(std::chrono::milliseconds limit = std::chrono::milliseconds(0));
    // Waits for the end; lines not yet taken are dropped first so nothing holds the helper back.
    platform::IoResult<platform::ProcessResult> wait();
    // Ends the helper and everything it started.
    void stop();

    std::vector<std::string> tail() const;
    std::vector<std::string> warnings() const;
    // Every standard-error line, when HelperOptions::keep_all_stderr asked for them.
    std::vector<std::string> stderr_lines() const;

    struct Shared;

  private:
    friend std::expected<HelperChild, ProcError> spawn_helper(const HelperCommand&, std::string_view,
                                                              const HelperOptions&);
    HelperChild() = default;
    void release();
    // Puts the new helper under the calling thread's watch, if one is set.
    static void watch_child(const std::shared_ptr<Shared>& shared);

    std::string tool_;
    std::shared_ptr<Shared> shared_;
    std::optional<platform::Process> process_;
    HelperUse marks_;
    bool gave_up_ = false;
};

std::expected<HelperChild, ProcError> spawn_helper(const HelperCommand& command, std::string_view tool,
                                                   const HelperOptions& options = {});

// Waits up to 2 s for the standard-error reading to end.
void wait_stderr_done(HelperChild& child);
// Failed with the newest "ERROR:" line (else the newest line) and a cookie hint from the warnings.
ProcError error_line_text(HelperChild& child);
// The same from the lines themselves.
ProcError error_line_text_of(std::string_view tool, const std::vector<std::string>& tail,
                             const std::vector<std::string>& warnings);
// The text names a failure to read the browser's cookies.
bool is_cookie_error(std::string_view text);
// Logs that reading gave up on a helper whose child kept its output open.
void log_helper_line(std::string_view tool);

// A finished helper run: its standard output and its standard-error lines.
struct HelperOutput {
    std::string out;
    std::vector<std::string> err;
    bool cookies_dropped = false;
};

inline constexpr std::size_t kCapturedOutputLimit = std::size_t{64} << 20;

// Runs the helper to its end and takes its output (at most 64 MiB of it, past which the run fails).
std::expected<HelperOutput, ProcError> run_helper_to_end(const HelperCommand& command, std::string_view tool);

}  // namespace kzo::tools
