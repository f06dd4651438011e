#pragma once
// A private D-Bus session bus for tests: dbus-daemon on a socket in its own temporary folder, with a bus
// configuration that names no service folders, so nothing is started on demand behind a test's back. The
// daemon and every program started through ChildProcess die with the test (PR_SET_PDEATHSIG).

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "testing/temp_dir.hpp"

namespace kzo::testing {

// A program started for a test; stopped (and reaped) when the object goes.
class ChildProcess {
  public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess() { stop(); }

    // Starts argv[0] (from PATH unless it holds a "/") with the given environment. stdin_text is written to
    // its standard input, which is then closed; its standard output goes to a pipe when capture_stdout, else
    // to the log file.
    bool start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
               const std::filesystem::path& log, const std::optional<std::string>& stdin_text,
               bool capture_stdout);
    // The first line of standard output, waiting at most timeout_ms.
    std::optional<std::string> read_line(int timeout_ms);
    bool running();
    void stop();
    pid_t pid() const { return pid_; }

  private:
    pid_t pid_ = -1;
    int stdout_fd_ = -1;
    std::string buffered_;
};

// The test's environment without anything that points at a desktop session (the bus, the display, HOME,
// XDG_*), plus `extra` ("NAME=value").
std::vector<std::string> desktop_free_environment(const std::vector<std::string>& extra);

// The whole text of a file, or empty.
std::string read_text_file(const std::filesystem::path& file);

class SessionBus {
  public:
    // An error is the reason the bus could not start.
    static std::expected<std::unique_ptr<SessionBus>, std::string> start();
    // Why a bus cannot be had here (dbus-daemon is missing), or nothing.
    static std::optional<std::string> missing_program();

    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;
    ~SessionBus();

    const std::string& address() const { return address_; }
    // The folder the bus lives in; callers may keep their own files there.
    const std::filesystem::path& folder() const { return folder_.path(); }
    pid_t pid() const { return daemon_.pid(); }
    // Stops (SIGSTOP) or resumes the daemon: a stopped bus accepts connections but never answers.
    void pause();
    void resume();
    // What the daemon wrote.
    std::string log() const;

  private:
    SessionBus() : folder_("kzo-bus") {}

    TempDir folder_;
    ChildProcess daemon_;
    std::string address_;
    bool paused_ = false;
};

}  // namespace kzo::testing
