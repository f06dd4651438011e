/*
 * Starts helper processes and brings their output to the thread that runs them. spawn_helper
 * checks and completes the command, takes the use marks and starts the process, whose output
 * callbacks fill a HelperChild::Shared. The HelperChild reads from that state under its mutex:
 * next_line until it gives none, then wait for the result, then the kept error lines. A
 * HelperWatch lets another thread ask for a stop, and a process-wide closing flag refuses new
 * starts. The error functions at the end turn what a failed helper printed into one message.
 */
#include "tools/helpers/helper_child.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

#include "platform/runtime/log.hpp"
#include "platform/text/text.hpp"
#include "tools/helpers/helper_texts.hpp"
#include "tools/helpers/scratch.hpp"

namespace kzo::tools {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr std::string_view kLogTarget = "kzo_tools::proc";

// The mutex guards more than the flag: spawn_helper holds it over the whole start, so the flag
// cannot change between its check and the new process.
struct Closing {
    std::mutex mutex;
    bool closing = false;
};

Closing& closing_state() {
    // Process-wide: once the program closes, no helper child may start.
    static Closing c;
    return c;
}

bool same_name(std::string_view a, std::string_view b) {
    return platform::equal_ignoring_ascii_case(a, b);
}

std::string trimmed(std::string_view s) {
    return std::string(platform::trim_ascii_whitespace(s));
}

// Takes off repeated prefixes that follow each other directly: "ERROR:ERROR: x" becomes " x". The
// prefix must not be empty, or the loop would never end.
std::string without_prefixes(std::string_view line, std::string_view prefix) {
    while (line.starts_with(prefix)) line.remove_prefix(prefix.size());
    return std::string(line);
}

// yt-dlp ends an unexpected failure with a request to report it upstream; the user cannot act on it.
std::string without_report_request(std::string message) {
    // "No video; please report this issue on ..." becomes "No video".
    const std::size_t at = message.find("; please report this issue");
    if (at != std::string::npos) message = trimmed(std::string_view(message).substr(0, at));
    return message;
}

}  // namespace

// What the output callbacks and the HelperChild have in common. The callbacks hold shared pointers
// to it, so it stays in place when the HelperChild is moved.
struct HelperChild::Shared {
    mutable std::mutex mutex;
    // Signalled for a new piece and for a stop request, but not when the process ends; next_line
    // therefore waits in short turns.
    std::condition_variable changed;
    std::deque<HelperLine> queue;
    // The last kHelperTailLines error lines, the oldest dropped first; warnings below keeps the
    // first ones instead.
    std::deque<std::string> tail;
    std::vector<std::string> warnings;
    // Filled only with keep_all set, up to keep_bytes of text, line ends not counted.
    std::vector<std::string> all_err;
    std::size_t all_err_bytes = 0;
    bool keep_all = false;
    std::size_t keep_bytes = 0;
    bool dropping = false;    // wait() no longer wants standard output
    bool stop_asked = false;  // a watch's stop: the reader ends the helper

    void add_piece(std::string_view piece, bool line_end) {
        {
            std::lock_guard lock(mutex);
            if (dropping) return;
            queue.push_back(HelperLine{std::string(piece), !line_end});
        }
        // Signalled after the lock is gone, so the woken thread can take the mutex at once.
        changed.notify_all();
    }

    // Answers the process's question whether to pause reading standard output. Once output is
    // being dropped the answer is no; a paused reader could otherwise leave the helper stuck on a
    // full pipe and never ending.
    bool full() const {
        std::lock_guard lock(mutex);
        return !dropping && queue.size() >= kHelperQueueLines;
    }

    void add_error_line(std::string_view line) {
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // A line that is not text is read past, never kept.
        if (!platform::is_valid_utf8(line)) return;
        std::lock_guard lock(mutex);
        if (line.size() >= 8 && line.starts_with("WARNING:") && warnings.size() < kHelperWarnings)
            warnings.push_back(trimmed(line.substr(8)));
        if (tail.size() >= kHelperTailLines) tail.pop_front();
        tail.emplace_back(line);
        // A line that does not fit is left out by itself, and a shorter one after it may still
        // fit: with room for 10 bytes, lines of 6, 6 and 4 bytes keep the first and the third.
        if (keep_all && all_err_bytes + line.size() <= keep_bytes) {
            all_err.emplace_back(line);
            all_err_bytes += line.size();
        }
    }
};

// Replaces an earlier change of the same name, compared case-sensitively. No value means that the
// variable is removed for the helper.
void HelperCommand::set_env(std::string_view name, std::optional<std::string> value) {
    std::erase_if(environment, [&](const platform::EnvChange& c) { return c.name == name; });
    environment.push_back({std::string(name), std::move(value)});
}

// Searches from the back, so the latest change wins if the list was filled without set_env. The
// pointer goes bad with the next change to the environment.
const platform::EnvChange* HelperCommand::env_change(std::string_view name) const {
    for (auto it = environment.rbegin(); it != environment.rend(); ++it)
        if (it->name == name) return &*it;
    return nullptr;
}

HelperCommand helper_command(const fs::path& program) {
    HelperCommand command;
    command.program = program;
    // Makes Python helpers write UTF-8 whatever the locale says; add_error_line drops lines that
    // are not valid UTF-8.
    command.set_env("PYTHONIOENCODING", "utf-8");
    if (std::optional<fs::path> work = work_dir()) command.working_folder = *work;
    std::optional<fs::path> scratch = scratch_dir();
    // Temporary files go to the work folder when there is no scratch folder. With neither, the
    // three variables are left alone.
    if (!scratch) scratch = work_dir();
    if (scratch)
        for (const char* variable : {"TMPDIR", "TEMP", "TMP"}) command.set_env(variable, scratch->string());
    return command;
}

std::expected<std::string, ProcError> check_argument(std::string_view text) {
    // The length 3 is given because the literal contains a NUL, at which the view would otherwise
    // end.
    if (text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
        return std::unexpected(ProcError{ProcErrorKind::BadArgument, {}, {}});
    return std::string(text);
}

// Keeps the order and drops entries that are relative, empty or not an existing folder. An empty
// entry would mean the current folder: "/usr/bin::./x" leaves only /usr/bin, if that exists.
std::vector<std::string> clean_search_path(std::string_view path) {
    std::vector<std::string> kept;
    while (true) {
        std::size_t colon = path.find(':');
        std::string entry(path.substr(0, colon));
        struct stat st {};
        if (!entry.empty() && entry.front() == '/' && ::stat(entry.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            kept.push_back(entry);
        if (colon == std::string_view::npos) break;
        path.remove_prefix(colon + 1);
    }
    return kept;
}

// Climbs from the file to the nearest folder that has a helper's name and a current.json. For
// /t/yt-dlp/2024.05.27/yt-dlp it passes the version folder and gives /t/yt-dlp.
std::optional<fs::path> tool_folder_of(const fs::path& path) {
    if (path.is_relative()) return std::nullopt;
    std::error_code ec;
    for (fs::path folder = path.parent_path(); !folder.empty(); folder = folder.parent_path()) {
        std::string name = folder.filename().string();
        if ((name == "yt-dlp" || name == "ffmpeg" || name == "gallery-dl" || name == "node" ||
             name == "deno") &&
            fs::exists(folder / "current.json", ec))
            return folder;
        // The root is its own parent, so without this the climb would never end.
        if (folder == folder.root_path()) break;
    }
    return std::nullopt;
}

// Waits for a start in progress, since spawn_helper holds the same mutex. Helpers already running
// are not ended by this.
void set_helpers_closing() {
    Closing& c = closing_state();
    std::lock_guard lock(c.mutex);
    c.closing = true;
}

void reopen_helpers_for_tests() {
    Closing& c = closing_state();
    std::lock_guard lock(c.mutex);
    c.closing = false;
}

// The answer may be out of date once it is returned; the check that counts is the one spawn_helper
// makes under its lock.
bool helpers_closing() {
    Closing& c = closing_state();
    std::lock_guard lock(c.mutex);
    return c.closing;
}

namespace {

// The command's own PATH when it sets one, else ours; a removed PATH stays removed.
void clean_path_of(HelperCommand& command) {
    const platform::EnvChange* own = nullptr;
    for (const auto& change : command.environment)
        if (same_name(change.name, "PATH")) own = &change;
    std::string value;
    if (own) {
        // A change without a value is a removal, and filling PATH in from our own environment
        // would undo it.
        if (!own->value) return;
        // Copied, because own points into the list that set_env changes below.
        value = *own->value;
    } else if (const char* ours = std::getenv("PATH")) {
        value = ours;
    } else {
        return;
    }
    std::string joined;
    for (const std::string& entry : clean_search_path(value)) joined += (joined.empty() ? "" : ":") + entry;
    command.set_env("PATH", joined);
}

// Both streams are captured because the callbacks of spawn_helper live on them. The limit for a
// line comes from the options and is added there.
platform::ProcessSpec spec_of(const HelperCommand& command) {
    platform::ProcessSpec spec;
    spec.program = command.program.string();
    spec.args = command.args;
    spec.environment = command.environment;
    spec.working_folder = command.working_folder;
    spec.time_limit = command.time_limit;
    spec.stdout_mode = platform::OutputMode::Capture;
    spec.stderr_mode = platform::OutputMode::Capture;
    spec.kill_grace = kHelperGrace;
    spec.end_group_with_leader = true;
    return spec;
}

}  // namespace

namespace {

// Per thread: the watch of the helper run on this thread, which a stop reaches.
thread_local HelperWatch* t_watch = nullptr;

// Only leaves the request and wakes the reader. The kill happens in next_line, on the thread that
// owns the process, so this never touches a process that may be going away.
void ask_stop(const std::shared_ptr<HelperChild::Shared>& shared) {
    {
        std::lock_guard lock(shared->mutex);
        shared->stop_asked = true;
    }
    shared->changed.notify_all();
}

}  // namespace

// Puts the new helper in the place of the one before, so a stop reaches the latest helper of the
// watch. If the stop came before the start, it is passed on at once. The watch's mutex is taken
// before the helper's, the same order as in stop_watched_helpers.
void HelperChild::watch_child(const std::shared_ptr<Shared>& shared) {
    if (!t_watch) return;
    std::lock_guard lock(t_watch->mutex);
    t_watch->current = shared;
    if (t_watch->stopped) ask_stop(shared);
}

// Watches may be nested: the former one is remembered and comes back when this object goes, which
// must be on the same thread and in reverse order.
WatchedHelpers::WatchedHelpers(HelperWatch& watch) : previous_(t_watch) {
    t_watch = &watch;
}

WatchedHelpers::~WatchedHelpers() {
    t_watch = previous_;
}

void stop_watched_helpers(HelperWatch& watch) {
    std::lock_guard lock(watch.mutex);
    // Stays set, so a helper started later under this watch is asked to stop as well.
    watch.stopped = true;
    if (auto current = std::static_pointer_cast<HelperChild::Shared>(watch.current.lock())) ask_stop(current);
}

std::expected<HelperChild, ProcError> spawn_helper(const HelperCommand& given, std::string_view tool,
                                                   const HelperOptions& options) {
    // Arguments are checked before anything is taken or started, so this failure has nothing to
    // undo.
    for (const std::string& a : given.args)
        if (auto ok = check_argument(a); !ok) return std::unexpected(ok.error());
    HelperCommand command = given;
    clean_path_of(command);
    platform::ProcessSpec spec = spec_of(command);
    spec.output_limit = options.line_limit;

    HelperChild child;
    child.tool_ = std::string(tool);
    child.shared_ = std::make_shared<HelperChild::Shared>();
    child.shared_->keep_all = options.keep_all_stderr;
    child.shared_->keep_bytes = options.stderr_keep_bytes;
    // The callbacks take this pointer and not the child, which is moved to the caller while they
    // go on running.
    std::shared_ptr<HelperChild::Shared> shared = child.shared_;
    platform::ProcessLines lines;
    lines.on_stdout_piece = [shared](std::string_view piece, bool end) { shared->add_piece(piece, end); };
    lines.on_stderr_line = [shared](std::string_view line) { shared->add_error_line(line); };
    lines.stdout_paused = [shared] { return shared->full(); };

    // Marks are taken here, on the run's thread, before the closing check.
    child.marks_ = take_tool_use(command.program, command.args);
    Closing& c = closing_state();
    // Held until the process is started, so set_helpers_closing comes either before the check, and
    // the start is refused, or after the helper exists.
    std::unique_lock lock(c.mutex);
    if (c.closing) {
        lock.unlock();
        release_tool_use(std::move(child.marks_));
        return std::unexpected(ProcError{ProcErrorKind::Start, child.tool_, {}, ProcReason::Closing});
    }
    auto started = platform::Process::start(std::move(spec), std::move(lines));
    lock.unlock();
    if (!started) {
        release_tool_use(std::move(child.marks_));
        return std::unexpected(ProcError::not_started(child.tool_, started.error()));
    }
    child.process_.emplace(std::move(*started));
    // Comes after the process is in place, so that next_line has something to kill when a stop was
    // already asked for.
    HelperChild::watch_child(child.shared_);
    return child;
}

HelperChild::HelperChild(HelperChild&& other) noexcept
    : tool_(std::move(other.tool_)),
      shared_(std::move(other.shared_)),
      process_(std::move(other.process_)),
      marks_(std::move(other.marks_)),
      gave_up_(other.gave_up_) {
    // A moved-from optional still holds a value; the reset makes the old object count as one
    // without a helper.
    other.process_.reset();
}

HelperChild& HelperChild::operator=(HelperChild&& other) noexcept {
    if (this != &other) {
        // The helper held so far is ended and its marks are given back before the new one takes
        // its place.
        release();
        tool_ = std::move(other.tool_);
        shared_ = std::move(other.shared_);
        process_ = std::move(other.process_);
        other.process_.reset();
        marks_ = std::move(other.marks_);
        gave_up_ = other.gave_up_;
    }
    return *this;
}

HelperChild::~HelperChild() {
    release();
}

// Shared by the destructor and the move assignment. Each step looks at what is left, so it also
// works on a moved-from object and when called twice.
void HelperChild::release() {
    // Unread lines must not hold the reader back while the process is ended and joined.
    if (shared_) {
        std::lock_guard lock(shared_->mutex);
        shared_->dropping = true;
        shared_->queue.clear();
    }
    // The group goes first: a staged update of the helper may only apply once nothing of it runs.
    process_.reset();
    if (!marks_.marks.empty()) release_tool_use(std::move(marks_));
    marks_ = {};
}

int HelperChild::pid() const {
    return process_ ? process_->pid() : -1;
}

// Gives the next queued piece, or waits for one. None means that the helper has ended and all its
// lines were taken; only then is it known whether its output was cut off, which gave_up_ records.
std::optional<HelperLine> HelperChild::next_line() {
    if (!shared_) return std::nullopt;
    while (true) {
        std::unique_lock lock(shared_->mutex);
        if (!shared_->queue.empty()) {
            HelperLine line = std::move(shared_->queue.front());
            shared_->queue.pop_front();
            // The size before the pop. Only a queue that had reached its limit can have paused the
            // reader, so only then is it resumed, and with the lock released because the callbacks
            // take the same mutex.
            bool was_full = shared_->queue.size() + 1 >= kHelperQueueLines;
            lock.unlock();
            if (was_full && process_) process_->resume_output();
            return line;
        }
        // Lines are all queued before the process counts as ended, so an ended process with an empty
        // queue has nothing more to say.
        bool ended = !process_ || process_->wait_for(0ms);
        if (ended) {
            if (process_ && shared_->queue.empty()) {
                // The lock is let go while the result is collected, so the queue is looked at once
                // more afterwards.
                lock.unlock();
                auto r = process_->wait();
                gave_up_ = r && r->output_cut_off;
                lock.lock();
            }
            if (shared_->queue.empty()) return std::nullopt;
            continue;
        }
        // Carries out a stop asked for through the watch; it is looked for again in each round
        // while the queue is empty.
        if (shared_->stop_asked && process_) process_->kill();
        // The limit is needed because nothing signals the end of the process: it is noticed within
        // about 100 ms.
        shared_->changed.wait_for(lock, 100ms);
    }
}

// An object without a process counts as exited. The queue is left alone, and while it is full and
// unread the reader is paused, which can keep the answer at false.
bool HelperChild::exited(std::chrono::milliseconds limit) {
    return !process_ || process_->wait_for(limit);
}

// Gives up the unread output and waits for the end. Callers that want the output read next_line to
// its end first; calling this afterwards still gives the result.
platform::IoResult<platform::ProcessResult> HelperChild::wait() {
    if (!process_)
        return std::unexpected(platform::IoError::make(platform::IoErrorKind::InvalidInput, "no helper"));
    {
        std::lock_guard lock(shared_->mutex);
        shared_->dropping = true;
        shared_->queue.clear();
    }
    // dropping has to be set before this, or full() could pause the reader again and the wait
    // would hang on a helper that cannot write.
    process_->resume_output();
    auto r = process_->wait();
    // Only ever raised here, so what next_line found is kept.
    if (r && r->output_cut_off) gave_up_ = true;
    return r;
}

// Asks for the end without collecting it; wait() or the destructor does that.
void HelperChild::stop() {
    if (process_) process_->kill();
}

std::vector<std::string> HelperChild::tail() const {
    if (!shared_) return {};
    // The callbacks may still be adding lines, so the list is copied under the lock.
    std::lock_guard lock(shared_->mutex);
    return {shared_->tail.begin(), shared_->tail.end()};
}

std::vector<std::string> HelperChild::warnings() const {
    if (!shared_) return {};
    std::lock_guard lock(shared_->mutex);
    return shared_->warnings;
}

// Empty unless the helper was started with keep_all_stderr.
std::vector<std::string> HelperChild::stderr_lines() const {
    if (!shared_) return {};
    std::lock_guard lock(shared_->mutex);
    return shared_->all_err;
}

// Lets the last error lines arrive before they are read. The answer is ignored: after kHelperGrace
// the caller goes on with what there is.
void wait_stderr_done(HelperChild& child) {
    child.exited(kHelperGrace);
}

// Looks for the words anywhere in the lowered text, so entries in the list must be in lower case.
// "Failed to DECRYPT cookie" matches through "decrypt".
bool is_cookie_error(std::string_view text) {
    static constexpr std::string_view kWords[] = {
        "cookie database", "cookies database", "decrypt",     "unknown cookie version", "keyring",
        "secretstorage",   "kwallet",          "local state", "failed to load cookies"};
    std::string lower = platform::to_ascii_lower(text);
    return std::any_of(std::begin(kWords), std::end(kWords),
                       [&](std::string_view w) { return lower.find(w) != std::string::npos; });
}

// Builds the message from the last line starting with "ERROR:", or the last line of all if there
// is none. A cookie problem found elsewhere is added in brackets: "Sign in first" with the warning
// "failed to decrypt cookie" gives "Sign in first (failed to decrypt cookie)".
ProcError error_line_text_of(std::string_view tool, const std::vector<std::string>& tail,
                             const std::vector<std::string>& warnings) {
    ProcError error{ProcErrorKind::Failed, std::string(tool), {}, ProcReason::Silent};
    std::string& message = error.message;
    if (!tail.empty()) {
        error.reason = ProcReason::None;
        auto chosen = std::find_if(tail.rbegin(), tail.rend(), [](const std::string& l) {
            return l.size() >= 6 && l.starts_with("ERROR:");
        });
        const std::string& line = chosen != tail.rend() ? *chosen : tail.back();
        message = without_report_request(trimmed(without_prefixes(line, "ERROR:")));
    }
    auto qualifies = [&](const std::string& hint) {
        // A hint that the message already contains is not repeated.
        return is_cookie_error(hint) && hint != message && message.find(hint) == std::string::npos;
    };
    std::optional<std::string> hint;
    for (const std::string& w : warnings)
        if (qualifies(w)) {
            hint = w;
            break;
        }
    // The warnings go first; the tail is searched only when none of them fits, with its prefixes
    // taken off so that the texts compare alike.
    if (!hint)
        for (const std::string& line : tail) {
            std::string text = trimmed(without_prefixes(without_prefixes(line, "ERROR:"), "WARNING:"));
            if (qualifies(text)) {
                hint = text;
                break;
            }
        }
    // Without a tail there is no message to add to, so the hint becomes the message.
    if (hint && error.reason == ProcReason::Silent)
        message = *hint;
    else if (hint)
        message += " (" + *hint + ")";
    return error;
}

ProcError error_line_text(HelperChild& child) {
    // Must come before tail() and warnings() are read, or the line that explains the failure might
    // still be missing.
    wait_stderr_done(child);
    return error_line_text_of(child.tool(), child.tail(), child.warnings());
}

void log_helper_line(std::string_view tool) {
    log::warn(kLogTarget, std::string(tool) +
                              " ended, but something it started kept its output open; its output "
                              "was read for 2 s more");
}

// Keeps the error output along with the standard output. The time limit is the one in the command;
// there is no parameter for it.
std::expected<HelperOutput, ProcError> run_helper_to_end(const HelperCommand& command,
                                                         std::string_view tool) {
    HelperOptions options;
    options.keep_all_stderr = true;
    auto child = spawn_helper(command, tool, options);
    if (!child) return std::unexpected(child.error());
    HelperOutput output;
    bool too_much = false;
    while (auto line = child->next_line()) {
        // The 1 is room for the line end, so the limit holds after both appends below.
        if (output.out.size() + line->text.size() + 1 > kCapturedOutputLimit) {
            too_much = true;
            child->stop();
            break;
        }
        output.out += line->text;
        if (!line->cut) output.out += '\n';
    }
    if (child->gave_up()) log_helper_line(tool);
    auto ended = child->wait();
    // Comes before the other checks, since the stop above also makes the helper end badly.
    if (too_much)
        return std::unexpected(
            ProcError{ProcErrorKind::Failed, std::string(tool), {}, ProcReason::OutputTooLong});
    if (!ended) return std::unexpected(ProcError::not_started(tool, ended.error()));
    if (ended->timed_out) return std::unexpected(ProcError{ProcErrorKind::Timeout, std::string(tool), {}});
    if (ended->exit_code != 0) return std::unexpected(error_line_text(*child));
    // Read after wait(), when the error output has been taken in.
    output.err = child->stderr_lines();
    return output;
}

}  // namespace kzo::tools
