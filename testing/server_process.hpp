#pragma once
// A server program a test starts and stops: its own process group, its output in a log file, a bounded wait
// until it answers on its port, and a stop that leaves nothing of it running.
//
// Side effects on the test process: the first start makes it a child subreaper, so that workers a server
// forks come back to it to be reaped when their leader goes first. Each server is killed when the thread that
// started it ends (PR_SET_PDEATHSIG), so start servers from the test's own thread or a fixture, not from a
// short-lived helper thread.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "testing/temp_dir.hpp"

namespace kzo::testing {

struct ServerSpec {
    // argv[0] is the program's path (no $PATH search, no shell).
    std::vector<std::string> argv;
    // The whole environment of the server; the test process's own when none.
    std::optional<std::vector<std::string>> env;
    // Where the server answers once it is ready; 0 means "ready as soon as it runs".
    std::uint16_t port = 0;
    // The server's working folder; the test's own when empty.
    std::filesystem::path working_folder;
    std::chrono::milliseconds start_limit{15000};
    // Time between SIGTERM and SIGKILL when stopping.
    std::chrono::milliseconds stop_grace{5000};
    // Its standard input is the log too, for a server that says why it stops there (vsftpd writes to the
    // client's connection, its standard input when run for one client).
    bool input_to_log = false;
};

class ServerProcess {
  public:
    // Starts the server and waits until a TCP connection to its port succeeds. On failure (it cannot be run,
    // exits early, or does not answer in time) nothing of it is left running, its log is printed on standard
    // error, and the text says what happened followed by the log.
    static std::expected<ServerProcess, std::string> start(ServerSpec spec);

    ServerProcess() = default;
    ServerProcess(ServerProcess&& other) noexcept;
    ServerProcess& operator=(ServerProcess&& other) noexcept;
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;
    ~ServerProcess();

    // SIGTERM to the whole group, SIGKILL after the grace, then every process of the group reaped. Safe to
    // call again.
    void stop();

    // The leader's process id, which is also the group id; -1 when nothing was started.
    pid_t pid() const { return pid_; }
    std::uint16_t port() const { return spec_.port; }
    // True while the leader has not exited.
    bool running();
    // The leader's wait status once it has exited and was reaped.
    std::optional<int> wait_status() const { return status_; }

    // Everything the server wrote on standard output and standard error so far.
    std::string log() const;
    const std::filesystem::path& log_path() const { return log_path_; }

  private:
    bool reap_leader(bool block);
    void reap_group(std::chrono::milliseconds limit);

    ServerSpec spec_;
    std::optional<TempDir> log_dir_;
    std::filesystem::path log_path_;
    pid_t pid_ = -1;
    bool group_done_ = true;
    std::optional<int> status_;
};

// "exited with status N" / "was killed by signal N" for a wait status.
std::string describe_wait_status(int status);

// Starts a server on a free loopback port of our choosing: `prepare` writes its configuration for the port
// and gives the command line to run. Another test's server may take the port between the check and the bind;
// when the failure text plus `log()` holds one of `clash_texts`, another port is tried (three tries in all).
struct PortedServer {
    std::uint16_t port = 0;
    ServerProcess process;
};
std::expected<PortedServer, std::string> start_on_free_port(
    const std::function<std::expected<ServerSpec, std::string>(std::uint16_t port)>& prepare,
    const std::function<std::string()>& log, const std::vector<std::string_view>& clash_texts);

}  // namespace kzo::testing
