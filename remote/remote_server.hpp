#pragma once
// The remote control's one shared object: its settings, status and listeners behind the state lock, the
// paired devices behind theirs and the pairing state behind its own; never two held at once. The
// application applies settings (a start runs on the caller's thread with the state lock held: certificate,
// addresses and binding), reads the status, the addresses, the fingerprint and the devices, and makes or
// withdraws pairing codes. Phones' requests reach the window thread as IpcItems on `to_app`.

#include <asio/ip/address.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/net/addresses/adapter.hpp"
#include "engine/net/addresses/tcp_endpoint.hpp"
#include "ipc/server.hpp"
#include "platform/runtime/cancel_token.hpp"
#include "platform/runtime/channel.hpp"
#include "remote/devices.hpp"
#include "remote/pairing.hpp"
#include "remote/start_failure.hpp"

namespace kzo::platform {
class Runtime;
}

namespace kzo::remote {

struct RemoteSettings {
    bool on = false;
    std::uint16_t port = 8463;
    std::string listen;              // empty: every private address
    std::vector<std::string> hosts;  // extra host names
    bool operator==(const RemoteSettings&) const = default;
};

struct RemoteStatus {
    enum class Kind { Off, Listening, NoAddress, PortBusy, Failed };
    Kind kind = Kind::Off;
    std::vector<net::TcpEndpoint> listening;  // Listening, in bind order
    std::uint16_t port = 0;                   // PortBusy
    std::optional<StartFailure> failure;      // Failed
    bool operator==(const RemoteStatus&) const = default;
};

// Time limits and sizes; tests shorten them.
struct RemoteTuning {
    std::chrono::milliseconds first_byte{5000};
    std::chrono::milliseconds handshake{5000};  // from the first byte
    std::chrono::milliseconds plain_head{5000};
    std::chrono::milliseconds idle{60000};         // without progress while a body or answer moves
    std::chrono::milliseconds keep_alive{30000};   // waiting for the next request
    std::chrono::milliseconds request_head{5000};  // from the head's first byte to its end
    std::chrono::milliseconds app_answer{5000};
    std::chrono::milliseconds watch_every{10000};
    std::size_t connections = 64;  // places per listening address
    // A connection that made progress this lately keeps its place when the places are full.
    std::chrono::milliseconds quiet{100};
    // The computer's adapters; default list_adapters.
    std::function<std::vector<net::Adapter>()> adapters;
    std::function<SteadyTime()> steady_now;      // default the steady clock
    std::function<std::int64_t()> unix_now;      // default the system clock
    std::vector<std::string> extension_origins;  // "chrome-extension://<id>" of our own extension
};

// The page texts callback: the JSON of {lang, rtl, texts} for the language list the page sent.
using PageTextsFn = std::function<std::string(std::string_view languages)>;

struct Listener;

class RemoteServer : public std::enable_shared_from_this<RemoteServer> {
  public:
    static std::shared_ptr<RemoteServer> create(platform::Runtime& runtime,
                                                platform::Sender<ipc::IpcItem> to_app,
                                                std::function<void()> wake, std::filesystem::path folder,
                                                PageTextsFn page_texts, RemoteTuning tuning = {});
    ~RemoteServer();
    RemoteServer(const RemoteServer&) = delete;
    RemoteServer& operator=(const RemoteServer&) = delete;

    void apply_remote_settings(RemoteSettings settings);
    RemoteStatus read_remote_status() const;
    std::vector<std::string> list_remote_addresses() const;
    std::string make_pairing_code();
    void clear_pairing_code();
    PairingView read_pairing_state() const;
    std::optional<std::string> read_remote_fingerprint() const;
    std::vector<Device> list_paired_devices() const;
    void remove_paired_device(std::string_view id);
    // Stops every listener and the watcher (the settings' `on` false); for the program's end.
    void stop();

    // For the listeners and the routes.
    std::uint64_t current_run() const;
    platform::Runtime& runtime() { return runtime_; }
    const RemoteTuning& tuning() const { return tuning_; }
    const std::filesystem::path& folder() const { return folder_; }
    std::string page_texts(std::string_view languages) const { return page_texts_(languages); }
    // The answer text of the window thread, or none after the wait (blocking: on the blocking pool).
    std::optional<std::string> ask_app_blocking(ipc::IpcRequest request);
    void wake() const {
        if (wake_) wake_();
    }
    std::mutex& devices_lock() const { return devices_mutex_; }
    PairedDevices& devices() { return devices_; }
    std::mutex& pairing_lock() const { return pairing_mutex_; }
    PairingState& pairing() { return pairing_; }
    SteadyTime steady_now() const { return tuning_.steady_now(); }

  private:
    RemoteServer(platform::Runtime& runtime, platform::Sender<ipc::IpcItem> to_app,
                 std::function<void()> wake, std::filesystem::path folder, PageTextsFn page_texts,
                 RemoteTuning tuning);
    void start_remote_server();
    void start_watcher();
    void stop_listeners();

    platform::Runtime& runtime_;
    std::filesystem::path folder_;
    platform::Sender<ipc::IpcItem> to_app_;
    std::function<void()> wake_;
    PageTextsFn page_texts_;
    RemoteTuning tuning_;

    // State lock.
    mutable std::mutex state_mutex_;
    RemoteSettings settings_;
    std::optional<RemoteStatus> status_;  // none: never started
    std::vector<asio::ip::address> addresses_;
    std::vector<std::shared_ptr<Listener>> listeners_;
    std::optional<std::string> fingerprint_;
    platform::CancelToken watcher_;
    bool has_watcher_ = false;
    std::uint64_t run_ = 0;

    mutable std::mutex devices_mutex_;
    PairedDevices devices_;
    mutable std::mutex pairing_mutex_;
    PairingState pairing_;
};

// Which addresses a listen text gives: the private ones (automatic), one address, or an adapter's, sorted
// (IPv4 before IPv6, by value) without repeats.
std::vector<asio::ip::address> choose_listen_addresses(std::string_view listen,
                                                       const std::vector<net::Adapter>& adapters);
bool is_private_address(const asio::ip::address& address);
// The URLs of the listening addresses in the order a phone should try them.
std::vector<std::string> remote_urls(const std::vector<net::TcpEndpoint>& listening);
// "[a:1, b:2]" as the log line shows the list.
std::string endpoint_list_text(const std::vector<net::TcpEndpoint>& listening);

}  // namespace kzo::remote
