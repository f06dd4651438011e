#pragma once
// The program as a server without a window: it holds the data folder, serves its IPC channel and drives
// the application object from a loop of its own until SIGINT or SIGTERM, then saves the list and stops.

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ipc/server.hpp"
#include "model/settings.hpp"
#include "platform/files/io_error.hpp"
#include "platform/runtime/channel.hpp"

namespace kzo::platform {
class Runtime;
}

namespace kzo::headless {

class Waker;

// The value of option `name` ("--name value" or "--name=value", first one wins), else the variable's.
// A value blank after trimming is none, and a blank option does not fall back to the variable.
std::optional<std::string> arg_value(const std::vector<std::string>& arguments, std::string_view name,
                                     const char* variable);

// The advice for a folder that belongs to another user; empty for every other failure.
std::string folder_permission_hint(const platform::IoError& failure);

// A remote-control port as given: decimal after trimming, an optional leading "+", 1 to 65535.
std::optional<std::uint16_t> read_port(std::string_view value);

// KZO_REMOTE's value turns the remote control off only when it is "off" in any letter case.
bool remote_turned_off(const std::optional<std::string>& value);

// The remote-control options of the command line and the environment, read and checked before serving.
struct RemoteOptions {
    bool on = true;
    std::optional<std::uint16_t> port;
    std::optional<std::string> listen;  // trimmed
    std::optional<std::string> hosts;   // as given
    // A start by the browser's host keeps the stored switch (only an explicit --headless turns it on).
    bool keep_stored_switch = false;
};
// The options, or the line that ends the start ("Not a port: ..." with the value as given).
std::expected<RemoteOptions, std::string> read_remote_options(const std::vector<std::string>& arguments);
// Puts the options into the settings the application object is built from.
void apply_remote_options(const RemoteOptions& options, model::Settings& settings);

// What the remote control reports after the first pass.
struct RemoteControlState {
    enum class Status { Off, Listening, NoAddress, PortBusy, Failed };
    Status status = Status::Off;
    std::vector<std::string> addresses;      // Listening
    std::optional<std::string> fingerprint;  // Listening, with a certificate
    std::uint16_t port = 0;                  // PortBusy
    std::string failure;                     // Failed
};
// The lines printed about the remote control, each ending in a line feed. `state` none: the program has
// no remote control; `wanted` tells whether the settings asked for one. `extra_url` is KZO_REMOTE_URL.
std::string remote_state_text(const std::optional<RemoteControlState>& state, bool wanted,
                              const std::optional<std::string>& extra_url);

// What the start prints when no phone is paired yet, from a pairing answer line: the code in two halves,
// its minutes and the QR drawing. Empty when the line is no pairing answer (the remote control is off).
std::string pairing_prompt(std::string_view pair_answer_line);

// SIGINT and SIGTERM (or the given signals) set the stop flag and wake the loop, from the moment the
// watch is made. When the signals cannot be watched, error() says why.
class StopWatch {
  public:
    StopWatch(platform::Runtime& runtime, std::shared_ptr<std::atomic<bool>> stop,
              std::shared_ptr<Waker> waker, const std::vector<int>& signals);
    StopWatch(platform::Runtime& runtime, std::shared_ptr<std::atomic<bool>> stop,
              std::shared_ptr<Waker> waker);
    ~StopWatch();
    StopWatch(const StopWatch&) = delete;
    StopWatch& operator=(const StopWatch&) = delete;
    const std::optional<std::string>& error() const { return error_; }

    struct Set;

  private:
    std::shared_ptr<Set> set_;
    std::optional<std::string> error_;
};

// The command channel, its endpoint published at `options.endpoint_file` (none: in the data folder); none
// when it could not open, which the server survives: the log is told in English, the error output in the
// interface language.
std::unique_ptr<ipc::IpcListener> start_command_channel(const platform::Sender<ipc::IpcItem>& request_tx,
                                                        const std::shared_ptr<Waker>& waker,
                                                        ipc::IpcListener::Options options = {});

// The headless run from start to stop; the process's exit status.
int run_headless(const std::vector<std::string>& arguments);
// The same for a start by the browser's host (/fromhost): the remote control as the settings have it.
int run_headless_for_host(const std::vector<std::string>& arguments);

}  // namespace kzo::headless
