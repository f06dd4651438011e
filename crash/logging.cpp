/*
 * Turns log events into timestamped lines, keeps the newest in memory and writes them to a
 * rotating file on a thread of its own. start_logging opens the service, publishes it and installs
 * the sink; an event that passes the filter is formatted by format_event and handed to
 * capture_log_write, which fills the ring and queues the line without touching the disk. The
 * writer thread alone uses the file once it runs. Lines that find the queue full are counted, and
 * a note in the file later gives their number. flush_logs waits for the writer to catch up.
 */
#include "crash/logging.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <deque>
#include <mutex>
#include <thread>
#include <variant>

#include "crash/client.hpp"
#include "i18n/message_format.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/files/regular_file.hpp"
#include "platform/runtime/thread.hpp"
#include "platform/text/text.hpp"

namespace kzo::crash {

namespace fs = std::filesystem;
using platform::IoError;
using platform::IoResult;

std::string log_timestamp(std::chrono::system_clock::time_point when) {
    auto since = when.time_since_epoch();
    // floor rounds down also before 1970: -0.25 s becomes second -1 plus 750000 microseconds, so
    // the fraction is not negative.
    auto secs = std::chrono::floor<std::chrono::seconds>(since);
    auto micros = std::chrono::duration_cast<std::chrono::microseconds>(since - secs).count();
    std::time_t t = static_cast<std::time_t>(secs.count());
    std::tm tm{};
    ::gmtime_r(&t, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%06lldZ", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<long long>(micros));
    return buf;
}

namespace {

// A link or a special file at the log's name is never followed, opened or waited on: it holds no line of
// the log, so it is removed and a log file of its own takes its place.
IoResult<int> open_append(const fs::path& path) {
    auto opened = platform::open_own_file(path, O_WRONLY | O_APPEND | O_CREAT, 0600);
    // Only InvalidInput leads to the unlink below; after any other error the file stays where it
    // is and the error goes back.
    if (opened || opened.error().kind != platform::IoErrorKind::InvalidInput) return opened;
    // If the removal fails, the first open's error is returned. After a removal there is one more
    // try, not a loop.
    if (::unlink(path.c_str()) != 0) return opened;
    return platform::open_own_file(path, O_WRONLY | O_APPEND | O_CREAT, 0600);
}

// Each name fills five characters, so the columns after it line up.
std::string_view padded_level(log::Level level) {
    switch (level) {
        case log::Level::Trace:
            return "TRACE";
        case log::Level::Debug:
            return "DEBUG";
        case log::Level::Info:
            return " INFO";
        case log::Level::Warn:
            return " WARN";
        case log::Level::Error:
            return "ERROR";
    }
    return " INFO";
}

}  // namespace

// Takes over the descriptor and closes it in the destructor. The size is what the file already
// holds, so lines of earlier runs count towards the rotation limit.
RotatingLogFile::RotatingLogFile(fs::path folder, std::string name, int fd, std::uint64_t size)
    : folder_(std::move(folder)), name_(std::move(name)), fd_(fd), size_(size) {}

RotatingLogFile::~RotatingLogFile() {
    if (fd_ >= 0) ::close(fd_);
}

fs::path RotatingLogFile::log_file_path() const {
    return folder_ / (name_ + ".log");
}
fs::path RotatingLogFile::rotated_log_path(int n) const {
    return folder_ / (name_ + "." + std::to_string(n) + ".log");
}

IoResult<void> RotatingLogFile::open_log_file() {
    auto fd = open_append(log_file_path());
    if (!fd) return std::unexpected(fd.error());
    fd_ = *fd;
    return {};
}

// Tests the size before writing, so a line is not split between two files; one longer than the
// limit goes whole into the new file. Older files move from the highest number down, each onto a
// name just vacated: with three of them, 2 becomes 3, 1 becomes 2 and the current log becomes 1,
// and the former 3 is overwritten.
IoResult<void> RotatingLogFile::write_log_line(std::string_view text) {
    if (size_ + text.size() > kLogRotationLimit) {
        if (fd_ >= 0) ::close(fd_);
        // Marks the file as closed, so if the reopening fails, the check below tries again and
        // returns that error, and later lines try again too.
        fd_ = -1;
        // Failures (a missing older file) are ignored: rotation goes on.
        for (int n = kOlderLogFiles - 1; n >= 1; --n)
            (void)::rename(rotated_log_path(n).c_str(), rotated_log_path(n + 1).c_str());
        (void)::rename(log_file_path().c_str(), rotated_log_path(1).c_str());
        (void)open_log_file();
        size_ = 0;
    }
    if (fd_ < 0) {
        if (auto opened = open_log_file(); !opened) return opened;
    }
    if (auto written = platform::write_all(fd_, text); !written) return written;
    size_ += text.size();
    return {};
}

IoResult<void> RotatingLogFile::write_dropped_note(std::uint64_t count) {
    if (count == 0) return {};
    std::string note =
        count == 1 ? "1 log line was dropped" : std::to_string(count) + " log lines were dropped";
    // Sent through write_log_line, so the note counts towards the size and may itself cause a
    // rotation.
    return write_log_line(log_timestamp(std::chrono::system_clock::now()) + "  WARN " + name_ +
                          " log kzo_crash::logs: " + note + " while the disk didn't answer\n");
}

struct LogService::State {
    struct Line {
        std::string bytes;
        // How many lines were lost just before this one; their note is written ahead of it, at the
        // place of the gap.
        std::uint64_t dropped_before;
    };
    // Queued by flush_logs, for losses that no later line has carried yet.
    struct DroppedNote {
        std::uint64_t count;
    };
    using Item = std::variant<Line, DroppedNote>;

    Options options;
    std::unique_ptr<RotatingLogFile> file;

    // The capture: queue, ring and counters under one mutex.
    mutable std::mutex mutex;
    std::condition_variable queue_ready;
    std::deque<Item> queue;
    bool closed = false;
    // Set under the mutex as the writer leaves; from then on nothing would empty the queue.
    bool writer_gone = false;
    std::deque<std::string> recent;
    // Text after the last line feed, kept until a later write completes the line.
    std::string pending;
    // Items ever accepted into the queue. It is compared with `written`, so both count items: a
    // line together with its note is one.
    std::uint64_t sent = 0;
    std::uint64_t dropped = 0;
    // The longest thread name seen so far; it only grows.
    std::size_t thread_width = 0;

    // Progress of the writer, shared with flush.
    std::mutex progress_mutex;
    std::condition_variable progress_changed;
    std::uint64_t written = 0;

    std::thread writer;

    // Under `mutex`: queue an item unless the queue is full.
    bool try_queue(Item item) {
        if (queue.size() >= kLogQueueCapacity) return false;
        queue.push_back(std::move(item));
        queue_ready.notify_one();
        return true;
    }

    void run_log_writer() {
        for (;;) {
            Item item;
            {
                std::unique_lock lock(mutex);
                queue_ready.wait(lock, [&] { return closed || !queue.empty(); });
                // An empty queue after the wait means closed, so items still queued at closing are
                // written before the thread leaves.
                if (queue.empty()) {
                    writer_gone = true;
                    return;
                }
                item = std::move(queue.front());
                queue.pop_front();
            }
            // From here the queue's mutex is free: threads that log do not wait while the disk
            // does.
            if (options.before_write) options.before_write();
            if (auto* line = std::get_if<Line>(&item)) {
                if (line->dropped_before > 0) (void)file->write_dropped_note(line->dropped_before);
                (void)file->write_log_line(line->bytes);
            } else {
                (void)file->write_dropped_note(std::get<DroppedNote>(item).count);
            }
            {
                // Counted even when the write failed; otherwise each later flush would wait for
                // its full limit.
                std::lock_guard lock(progress_mutex);
                ++written;
            }
            progress_changed.notify_all();
        }
    }
};

LogService::LogService(std::shared_ptr<State> state) : state_(std::move(state)) {}

LogService::~LogService() {
    {
        // Set under the mutex so the writer cannot check the flag, miss the change and then sleep
        // through the notification.
        std::lock_guard lock(state_->mutex);
        state_->closed = true;
    }
    state_->queue_ready.notify_all();
    // The writer holds a bare pointer to the state, so it must end before the state is released.
    // The join lasts until the queue is written out.
    if (state_->writer.joinable()) state_->writer.join();
}

IoResult<std::unique_ptr<LogService>> LogService::open(const fs::path& data_folder, const std::string& name,
                                                       Options options) {
    fs::path folder = data_folder / "logs";
    if (auto made = platform::create_private_folder(folder); !made) return std::unexpected(made.error());
    fs::path path = folder / (name + ".log");
    auto opened = open_append(path);
    if (!opened) return std::unexpected(opened.error());
    const int fd = *opened;
    struct stat st {};
    // If the size cannot be read, counting starts at 0 and the next rotation comes later.
    std::uint64_t size = ::fstat(fd, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    auto state = std::make_shared<State>();
    state->options = std::move(options);
    // The state owns the descriptor from here, so the error return below closes it when no thread
    // can be started.
    state->file = std::make_unique<RotatingLogFile>(folder, name, fd, size);
    try {
        state->writer = std::thread([s = state.get(), thread_name = name + " log"] {
            platform::set_thread_name(thread_name);
            s->run_log_writer();
        });
    } catch (const std::system_error& e) {
        return std::unexpected(IoError::make(platform::IoErrorKind::Other, e.what()));
    }
    return std::unique_ptr<LogService>(new LogService(std::move(state)));
}

IoResult<void> LogService::capture_log_write(std::string_view bytes) {
    if (bytes.empty()) return {};
    State& s = *state_;
    std::lock_guard lock(s.mutex);
    // The ring gets repaired text while the queue gets the bytes as they came. For "a\r\nb" the
    // ring gains "a", "b" stays pending, and all four bytes are queued at once.
    s.pending += platform::lossy_utf8(bytes);
    for (auto lf = s.pending.find('\n'); lf != std::string::npos; lf = s.pending.find('\n')) {
        std::string line = s.pending.substr(0, lf + 1);
        s.pending.erase(0, lf + 1);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        if (s.recent.size() >= kRecentLogLines) s.recent.pop_front();
        s.recent.push_back(std::move(line));
    }
    // Tested after the ring is filled, so recent_log_lines still has the line when it can no
    // longer reach the file.
    if (s.writer_gone || s.closed)
        return std::unexpected(IoError::make(platform::IoErrorKind::Other, "the log's thread is gone"));
    // A full queue does not block the caller or count as an error. After three lost lines
    // `dropped` is 3; the next accepted line carries the 3 and resets it.
    if (s.try_queue(State::Line{std::string(bytes), s.dropped})) {
        ++s.sent;
        s.dropped = 0;
    } else {
        ++s.dropped;
    }
    return {};
}

void LogService::flush_logs(std::chrono::milliseconds limit) {
    State& s = *state_;
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        bool done;
        std::uint64_t target;
        {
            std::lock_guard lock(s.mutex);
            done = true;
            // Lost lines need a note in the file. If the queue has no room for it, `done` stays
            // false, and the loop waits for the writer and tries again.
            if (s.dropped > 0) {
                done = s.try_queue(State::DroppedNote{s.dropped});
                if (done) {
                    ++s.sent;
                    s.dropped = 0;
                }
            }
            // Fixed under the lock, so lines logged during the wait do not prolong it. This mutex
            // is released before the progress mutex is taken; the two are not held together.
            target = s.sent;
        }
        {
            std::unique_lock lock(s.progress_mutex);
            if (!s.progress_changed.wait_until(lock, deadline, [&] { return s.written >= target; })) return;
        }
        if (done) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

std::vector<std::string> LogService::recent_log_lines() const {
    std::lock_guard lock(state_->mutex);
    return {state_->recent.begin(), state_->recent.end()};
}

std::string LogService::format_event(log::Level level, std::string_view thread, std::string_view target,
                                     std::string_view message, std::chrono::system_clock::time_point when) {
    std::size_t width;
    {
        // The lock covers the shared width alone. The width is at least this name's length, so the
        // padding below cannot wrap: after a seven-letter name, "main" gets three spaces in front.
        std::lock_guard lock(state_->mutex);
        state_->thread_width = std::max(state_->thread_width, thread.size());
        width = state_->thread_width;
    }
    std::string line = log_timestamp(when);
    line += ' ';
    line += padded_level(level);
    line += ' ';
    line.append(width - thread.size(), ' ');
    line += thread;
    line += ' ';
    line += target;
    line += ": ";
    // A value filled into an English wording is isolated when it is right-to-left; the isolates help a
    // drawn text only, so the file keeps the words as they were written.
    line += i18n::strip_isolates(message);
    line += '\n';
    return line;
}

namespace {

std::atomic<LogService*>& published() {
    // Process-wide: the crash handlers find the one log service through it.
    static std::atomic<LogService*> service{nullptr};
    return service;
}
std::once_flag& publish_once() {
    // Process-wide with the published service above.
    static std::once_flag once;
    return once;
}

std::string emitting_thread_name() {
    // The main thread carries the program's name as the system shows it; its lines say "main".
    if (::syscall(SYS_gettid) == ::getpid()) return "main";
    std::string name = platform::current_thread_name();
    if (!name.empty()) return name;
    // A thread without a name is shown by its system thread id.
    return std::to_string(::syscall(SYS_gettid));
}

}  // namespace

// The first call does the work. Later calls skip the block and return the default outcome, a
// success, whatever the first one gave.
IoResult<void> start_logging(const fs::path& data_folder, const std::string& name) {
    IoResult<void> outcome;
    std::call_once(publish_once(), [&] {
        // Threads started from here on, the log writer first, get a signal stack for the crash handler.
        platform::set_thread_start_hook(add_alternate_signal_stack);
        auto service = LogService::open(data_folder, name, {});
        if (!service) {
            // The run goes on without a log: its events go nowhere, the error output included.
            log::set_sink([](log::Level, std::string_view, std::string_view) {});
            outcome = std::unexpected(service.error());
            return;
        }
        // Lives until the process ends, so the last lines still reach the file after a flush at exit.
        LogService* s = service->release();
        // The release store pairs with the acquire loads below: a thread that sees the pointer
        // also sees the finished service.
        published().store(s, std::memory_order_release);
        // KZO_LOG is read once here, so changing it later has no effect on this run.
        auto filter = std::make_shared<LogFilter>(LogFilter::from_environment());
        log::set_sink([s, filter](log::Level level, std::string_view target, std::string_view message) {
            // Filtered before formatting, so a rejected event costs little and its thread name
            // does not widen the column.
            if (!filter->passes(level, target)) return;
            (void)s->capture_log_write(s->format_event(level, emitting_thread_name(), target, message,
                                                       std::chrono::system_clock::now()));
        });
    });
    return outcome;
}

void flush_logs(std::uint64_t timeout_seconds) {
    // Before logging has started, or when it failed to start, there is no service and the call
    // returns at once.
    if (LogService* s = published().load(std::memory_order_acquire))
        s->flush_logs(std::chrono::seconds(timeout_seconds));
}

std::vector<std::string> recent_log_lines() {
    if (LogService* s = published().load(std::memory_order_acquire)) return s->recent_log_lines();
    return {};
}

}  // namespace kzo::crash
