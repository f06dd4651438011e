#pragma once
// The program's log: formatted lines handed to a bounded queue without ever waiting for the disk, one
// writer thread that appends them to logs/<name>.log and rotates it by size, and the last complete lines
// kept in memory for crash reports.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "crash/log_filter.hpp"
#include "platform/files/io_error.hpp"

namespace kzo::crash {

inline constexpr std::size_t kLogQueueCapacity = 10'000;
inline constexpr std::size_t kRecentLogLines = 150;
inline constexpr std::uint64_t kLogRotationLimit = 2'097'152;
inline constexpr int kOlderLogFiles = 3;

// One process's log file with its rotation; owned by the writer thread.
class RotatingLogFile {
  public:
    RotatingLogFile(std::filesystem::path folder, std::string name, int fd, std::uint64_t size);
    ~RotatingLogFile();
    RotatingLogFile(const RotatingLogFile&) = delete;
    RotatingLogFile& operator=(const RotatingLogFile&) = delete;

    std::filesystem::path log_file_path() const;          // <folder>/<name>.log
    std::filesystem::path rotated_log_path(int n) const;  // <folder>/<name>.<n>.log
    platform::IoResult<void> write_log_line(std::string_view text);
    platform::IoResult<void> write_dropped_note(std::uint64_t count);
    std::uint64_t size() const { return size_; }

  private:
    platform::IoResult<void> open_log_file();
    std::filesystem::path folder_;
    std::string name_;
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

// The sink side and the writer thread of one log. start_logging publishes one per process; tests make
// their own.
class LogService {
  public:
    struct Options {
        // Lets a test stand in for a disk that does not answer: called before each item is written.
        std::function<void()> before_write;
    };

    // Creates <data_folder>/logs and opens <name>.log for appending; the failure of either (a folder at
    // the log's name: "a folder, not a file").
    static platform::IoResult<std::unique_ptr<LogService>> open(const std::filesystem::path& data_folder,
                                                                const std::string& name, Options options);
    // The same; none when it fails.
    static std::unique_ptr<LogService> start(const std::filesystem::path& data_folder,
                                             const std::string& name, Options options) {
        auto opened = open(data_folder, name, std::move(options));
        return opened ? std::move(*opened) : nullptr;
    }
    static std::unique_ptr<LogService> start(const std::filesystem::path& data_folder,
                                             const std::string& name) {
        return start(data_folder, name, Options{});
    }
    ~LogService();
    LogService(const LogService&) = delete;
    LogService& operator=(const LogService&) = delete;

    // The formatting layer's sink: the whole formatted text of one event. Never waits for the writer.
    platform::IoResult<void> capture_log_write(std::string_view bytes);
    // Waits until everything queued before the call (and a pending dropped-lines note) is in the file.
    void flush_logs(std::chrono::milliseconds limit);
    // The last complete lines, oldest first.
    std::vector<std::string> recent_log_lines() const;

    // One event as a line: timestamp, level, thread name, target, message.
    std::string format_event(log::Level level, std::string_view thread, std::string_view target,
                             std::string_view message, std::chrono::system_clock::time_point when);

    struct State;

  private:
    explicit LogService(std::shared_ptr<State> state);
    std::shared_ptr<State> state_;
};

// "%Y-%m-%dT%H:%M:%S.ffffffZ" in UTC.
std::string log_timestamp(std::chrono::system_clock::time_point when);

// Sets up logging for the rest of the process; a failure leaves the process without a log and says why
// (once: a later call does nothing).
platform::IoResult<void> start_logging(const std::filesystem::path& data_folder, const std::string& name);
// No-op when logging was not started.
void flush_logs(std::uint64_t timeout_seconds);
std::vector<std::string> recent_log_lines();

}  // namespace kzo::crash
