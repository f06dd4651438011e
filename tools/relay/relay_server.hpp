#pragma once
// The loopback proxy through which helper programs (yt-dlp, gallery-dl) reach the network bound to the
// chosen adapter and with the chosen DNS, on a runtime of its own ("kzo-relay"), serving one request per
// connection; the program's one is a HelperRelay (tools/relay/helper_relay.hpp), which names each
// connection's network by its login. Destroying it ends its connections and joins its threads.

#include <asio/ip/tcp.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files/io_error.hpp"
#include "tools/relay/helper_relay.hpp"

namespace kzo::tools {

struct RelayTuning {
    std::chrono::milliseconds head_time{30000};     // for the whole request head
    std::chrono::milliseconds connect_time{10000};  // per upstream address
};

class Relay {
  public:
    // The network of a connection whose login names `user`.
    using Network = std::function<NetworkSnapshot(std::string_view user)>;
    // A relay of its own (the program's one is a HelperRelay's); `random` fills the password's bytes and
    // returns false when it cannot.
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
