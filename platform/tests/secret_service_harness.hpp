#pragma once
// A private session bus, optionally with a real Secret Service (gnome-keyring) on it, for the keychain tests.
// Everything lives in one temporary folder: the bus socket, the keyring files, HOME and XDG_RUNTIME_DIR.

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/tests/temp_folder.hpp"

namespace kzo::platform::test_helpers {

// A program started for a test; stopped (and reaped) when the object goes.
class ChildProcess {
  public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess() { stop(); }

    // Starts argv[0] from PATH with the given environment. stdin_text is written to its standard input,
    // which is then closed; its standard output goes to a pipe when capture_stdout, else to the log file.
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

class SecretServiceHarness {
  public:
    // An error is the reason the harness could not start.
    static std::expected<std::unique_ptr<SecretServiceHarness>, std::string> start(bool with_keyring);
    // Why the real Secret Service tests cannot run here (a program is missing), or nothing.
    static std::optional<std::string> missing_programs(bool with_keyring);

    ~SecretServiceHarness();

    const std::string& bus_address() const { return bus_address_; }
    const std::filesystem::path& folder() const { return folder_.path(); }

    // Locks the default collection over the bus, as the desktop does when the screen locks.
    bool lock_default_collection();
    // The labels of the items that carry these attributes (read straight from the service).
    std::vector<std::string> item_labels(const std::string& service, const std::string& entry);
    // Stops (SIGSTOP) or resumes the bus daemon: a stopped bus accepts connections but never answers.
    void pause_bus();
    void resume_bus();
    // What the daemons wrote, for failure messages.
    std::string logs() const;

  private:
    SecretServiceHarness() : folder_("kzo-keychain") {}
    bool wait_for_keyring(std::string& why);

    TempFolder folder_;
    ChildProcess bus_;
    ChildProcess keyring_;
    std::string bus_address_;
    bool paused_ = false;
};

}  // namespace kzo::platform::test_helpers
