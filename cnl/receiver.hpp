#pragma once
// The Click'n'Load receiver: a small HTTP server on 127.0.0.1 (port 9666 in the program) answering the two
// form posts, the browsers' CORS and private-network preflights, and nothing else. Every answer carries the
// four CORS headers; bodies over 2 MiB are refused unread. Nobody may share the port (no SO_REUSEPORT).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "cnl/handler.hpp"

namespace kzo::cnl {

inline constexpr std::uint16_t kCnlPort = 9666;
// Connections held at once; a new one beyond them closes the one open longest.
inline constexpr std::size_t kMaxCnlConnections = 64;
// A connection must send its whole head within the first, its whole request within the second, and take
// its answer before the second runs out; then it is closed.
inline constexpr auto kCnlHeadTime = std::chrono::seconds(5);
inline constexpr auto kCnlRequestTime = std::chrono::seconds(30);

// Why the receiver does not run: its port is taken, it cannot listen, or its server died; the system's own
// words beside the kind.
struct CnlFailure {
    enum class Kind { PortInUse, CannotListen, Stopped };
    Kind kind = Kind::CannotListen;
    std::uint16_t port = 0;
    std::string words;
    bool operator==(const CnlFailure&) const = default;
};

// The text shown, in the active interface language.
std::string cnl_failure_text(const CnlFailure& failure);
// The same in English, for the log.
std::string cnl_failure_log_text(const CnlFailure& failure);

class CnlReceiver {
  public:
    CnlReceiver(std::uint16_t port, CnlSink sink);
    ~CnlReceiver();
    CnlReceiver(const CnlReceiver&) = delete;
    CnlReceiver& operator=(const CnlReceiver&) = delete;

    // On: starts when not running; why it cannot. Off: stops. A running server is never restarted.
    std::optional<CnlFailure> start(bool on);
    bool running() const;
    // The failure of a server that died since the last call; it counts as off.
    std::optional<CnlFailure> take_stop_failure();

  private:
    struct Server;
    void stop();

    std::uint16_t port_;
    CnlSink sink_;
    std::unique_ptr<Server> server_;
};

// The uid owning the local TCP socket that connects from 127.0.0.1:`peer_port` to 127.0.0.1:`our_port`, read
// with NETLINK_SOCK_DIAG; none when it is not found.
std::optional<unsigned> loopback_peer_uid(std::uint16_t peer_port, std::uint16_t our_port);

}  // namespace kzo::cnl
