#pragma once
// The loopback proxy through which helper programs (yt-dlp, gallery-dl) reach the network bound to the
// chosen adapter and with the chosen DNS: one per process, started the first time a helper run needs it,
// on a runtime of its own, serving one request per connection. Each run's login names the network its
// caller handed it, so runs started under other settings keep theirs.

#include <asio/ip/tcp.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/net/addresses/adapter.hpp"
#include "engine/net/dns/dns_choice.hpp"
#include "platform/files/io_error.hpp"

namespace kzo::tools {

// The adapter binding and DNS choice one helper run goes out with, as its caller's connection choices gave
// them when it started; each relay connection reads its run's.
struct NetworkSnapshot {
    net::AdapterBinding adapter;
    std::optional<net::DnsChoice> dns;
    bool operator==(const NetworkSnapshot&) const = default;
};

// "http://kzo<n>:{password}@127.0.0.1:{port}", starting the process's relay when none runs yet; the login's
// user name tells the relay which network the connection goes out with. A failed start leaves nothing
// behind, and the next call tries again.
platform::IoResult<std::string> relay_proxy_url(const NetworkSnapshot& network);
// Ends every relay connection open now (the adapter changed); later ones are not affected. Nothing when no
// relay was started.
void close_relay_connections();

struct RelayTuning {
    std::chrono::milliseconds head_time{30000};     // for the whole request head
    std::chrono::milliseconds connect_time{10000};  // per upstream address
};

class Relay {
  public:
    // The network of a connection whose login names `user`.
    using Network = std::function<NetworkSnapshot(std::string_view user)>;
    // A relay of its own (the process's one is made by relay_proxy_url); `random` fills the password's bytes
    // and returns false when it cannot.
    static platform::IoResult<std::shared_ptr<Relay>> start(
        Network network, RelayTuning tuning = {},
        std::function<bool(std::uint8_t*, std::size_t)> random = {});
    ~Relay();
    Relay(const Relay&) = delete;
    Relay& operator=(const Relay&) = delete;

    std::string proxy_url(std::string_view user = "kzo") const;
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
