#pragma once
// The session bus connection every desktop service of ours opens (the portal, the file manager, the tray,
// the launcher): opened only once the bus has answered our greeting within a bound, so a bus that accepts
// and stays mute costs a caller that bound and then counts as no bus.

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

namespace sdbus {
class IConnection;
}

namespace kzo::platform {

inline constexpr std::chrono::milliseconds kSessionBusAnswerLimit{3000};

// `address` empty: the session's own bus. None when no bus answers (no socket, a refused connection, no
// answer within kSessionBusAnswerLimit); a bus that is not there is never waited for.
std::unique_ptr<sdbus::IConnection> open_session_bus(const std::string& address);
// Whether the bus at `address` (a D-Bus address) takes our sign-in and greeting within `limit`.
bool session_bus_answers(const std::string& address, std::chrono::milliseconds limit);

// A connection's event loop on a thread of its own, named `name`. sdbus's own loop thread
// (enterEventLoopAsync) lets the error of a bus that went away out of the thread, which ends the process;
// this one logs "{name}: off the bus: {error}" and ends. Made after the connection's slots and proxies and
// released before them: its end leaves the loop and waits for the thread.
class BusLoop {
  public:
    BusLoop(sdbus::IConnection& bus, std::string name);
    ~BusLoop();
    BusLoop(const BusLoop&) = delete;
    BusLoop& operator=(const BusLoop&) = delete;

  private:
    sdbus::IConnection& bus_;
    std::thread thread_;
};

// A portal request's handle token, new in this process: `prefix`, the process id and a counter.
std::string portal_request_token(std::string_view prefix);
// The request path the portal will use: the sender's unique name without ':' and with '.' as '_'.
std::string portal_request_path(const std::string& unique_name, const std::string& token);
// The match rule for the Response signal of the request at `path`.
std::string portal_response_rule(const std::string& path);

}  // namespace kzo::platform
