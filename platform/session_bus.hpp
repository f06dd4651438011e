#pragma once
// The session bus connection every desktop service of ours opens (the portal, the file manager).

#include <memory>
#include <string>

namespace sdbus {
class IConnection;
}

namespace kzo::platform {

// `address` empty: the session's own bus. None when no bus answers (no socket, a refused connection);
// a bus that is not there is never waited for.
std::unique_ptr<sdbus::IConnection> open_session_bus(const std::string& address);

}  // namespace kzo::platform
