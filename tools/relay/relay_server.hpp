#pragma once
// The loopback proxy through which helper programs (yt-dlp, gallery-dl) reach the network bound to the
// chosen adapter and with the chosen DNS: one per process, started the first time a helper run needs it,
// on a runtime of its own, serving one request per connection.

#include <asio/ip/tcp.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/net/addresses/adapter.hpp"
#include "engine/net/dns/dns_choice.hpp"
#include "platform/files/io_error.hpp"

namespace kzo::tools {

// The helper runs' adapter binding and DNS choice, as every relay connection reads them before it connects.
struct NetworkSnapshot {
    net::AdapterBinding adapter;
    std::optional<net::DnsChoice> dns;
};

// The process-wide helper network settings, each behind its own lock. None until set.
net::AdapterBinding child_adapter_binding();
std::optional<net::DnsChoice> child_dns_choice();
// A binding equal to the current one changes nothing; another one replaces it and then ends every open
// relay connection, so that no tunnel keeps going out through the old adapter.
void set_child_adapter(net::AdapterBinding binding);
void set_child_dns_choice(std::optional<net::DnsChoice> choice);
NetworkSnapshot relay_network_snapshot();

// "http://kzo:{password}@127.0.0.1:{port}", starting the process's relay when none runs yet. A failed start
// leaves nothing behind, and the next call tries again.
platform::IoResult<std::string> relay_proxy_url();
// Ends every relay connection open now; later ones are not affected. Nothing when no relay was started.
void close_relay_connections();

struct RelayTuning {
    std::chrono::milliseconds head_time{30000};     // for the whole request head
    std::chrono::milliseconds connect_time{10000};  // per upstream address
};

class Relay {
  public:
    using Network = std::function<NetworkSnapshot()>;
    // A relay of its own (the process's one is made by relay_proxy_url); `random` fills the password's bytes
    // and returns false when it cannot.
    static platform::IoResult<std::shared_ptr<Relay>> start(
        Network network, RelayTuning tuning = {},
        std::function<bool(std::uint8_t*, std::size_t)> random = {});
    ~Relay();
    Relay(const Relay&) = delete;
    Relay& operator=(const Relay&) = delete;

    std::string proxy_url() const;
    const std::string& password() const;
    asio::ip::tcp::endpoint address() const;
    // The change signal: every connection open now ends.
    void close_connections();

    struct Impl;

  private:
    explicit Relay(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace kzo::tools
