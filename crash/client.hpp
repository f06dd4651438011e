#pragma once
// The program's side of the crash monitor: the child started beside the program, the connection with its
// retries, the records and notices sent to it, and the hooks that ask it for a dump when the program
// crashes or panics.

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <thread>

#include "crash/messages.hpp"

namespace kzo::crash {

inline constexpr auto kFirstConnectWindow = std::chrono::milliseconds(500);
inline constexpr auto kWholeConnectWindow = std::chrono::seconds(60);
inline constexpr std::uint32_t kSameKindFailureLimit = 20;

class CrashClient {
  public:
    explicit CrashClient(pid_t child) : child_(child) {}
    ~CrashClient();
    CrashClient(const CrashClient&) = delete;
    CrashClient& operator=(const CrashClient&) = delete;

    int socket() const { return socket_.load(); }
    bool reports_off() const { return reports_off_.load(); }
    pid_t child_pid() const;
    bool child_ended();
    // How the monitor ended, once child_ended saw it: "exit 1", "signal 9", or "" when another took it.
    std::string child_end_text() const;
    // announce_closing has run: the program is ending normally.
    bool closed() {
        std::lock_guard lock(state_mutex_);
        return state_.closed;
    }

    // The thread that goes on connecting after the start's first window; joined as the program closes or
    // the client goes (it gives up within a second of either).
    void keep_connector(std::thread connector);

    struct State {
        std::optional<Session> session;
        std::optional<AppState> app_state;
        bool closed = false;
    };

  private:
    friend bool connect_crash_monitor(CrashClient&, const std::filesystem::path&,
                                      std::chrono::steady_clock::time_point, struct ConnectRetry&);
    friend void note_crash_reports_off(CrashClient&, std::string_view);
    friend void store_session(CrashClient&, const Session&);
    friend bool store_app_state(CrashClient&, const AppState&);
    friend void announce_closing(CrashClient&);

    void join_connector();

    std::atomic<int> socket_{-1};
    std::atomic<bool> reports_off_{false};
    std::mutex connector_mutex_;
    std::thread connector_;
    std::mutex state_mutex_;
    State state_;
    mutable std::mutex child_mutex_;
    pid_t child_ = -1;
    std::string end_text_;
};

struct ConnectRetry {
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    std::chrono::milliseconds backoff{25};
    std::uint32_t same_kind_failures = 0;
    std::optional<int> last_kind;
    std::string last_error;
};

// True when the deadline passed without a connection; false when connected or given up for good.
bool connect_crash_monitor(CrashClient& client, const std::filesystem::path& socket_path,
                           std::chrono::steady_clock::time_point deadline, ConnectRetry& retry);
void note_crash_reports_off(CrashClient& client, std::string_view reason);
void store_session(CrashClient& client, const Session& session);
// Stores and sends the state when it differs from the stored one; true when it did.
bool store_app_state(CrashClient& client, const AppState& state);
// The program ends normally: no report. Waits for the monitor to take the notice in.
void announce_closing(CrashClient& client);

void send_message(int socket, std::uint32_t kind, std::string_view body);
void send_empty_message(int socket, MessageKind kind);
void send_last_log_lines(int socket);
// Sends a ping and waits for its answer; false when none came in time.
bool ping_monitor(int socket, std::chrono::milliseconds limit);

// $XDG_RUNTIME_DIR/kivodownloadmanager (made 0700), else a fresh private folder in /tmp, holding
// kzo-crash-<pid>.sock. None when neither can be made.
std::optional<std::filesystem::path> monitor_socket_path(pid_t pid);

// Whether a connected peer is the expected process of our own user.
bool peer_is(int socket, pid_t pid);

// The program's one start routine for crash reports: starts the monitor child ("--crash-monitor",
// socket, "--data", folder, "--parent", pid), connects, installs the crash and panic hooks. None when
// reports are off for this run (the reason is logged).
std::shared_ptr<CrashClient> start_crash_reports(const std::filesystem::path& data_folder,
                                                 const Session& session);
// The client published by start_crash_reports; null before or without one.
std::shared_ptr<CrashClient> current_crash_client();

// The build identifier: the eight lower-case hexadecimal digits of the source revision it was built from.
std::string_view build_commit();

// A filled Session for this process: version, commit, install kind, system, executable, start time.
Session session_for_this_process(std::string_view language, bool dark);
// The same for the window program, whose monitor shows the report window after a crash.
Session session_for_window(std::string_view language, bool dark);

// An internal error the program cannot go on from: logged, told to the monitor with a dump, then abort.
[[noreturn]] void panic(std::string_view text, std::source_location where = std::source_location::current());

// The window stopped answering: the record, the log's last lines and a ping to the monitor, then (with
// `with_dump`) a dump of this process while the window thread still hangs. The program goes on. False when
// no monitor is connected or the record cannot be written.
bool report_freeze(const Freeze& freeze, bool with_dump);

// The crash handler's signals and their alternate stack for the calling thread.
void install_crash_handlers();
void add_alternate_signal_stack();

}  // namespace kzo::crash
