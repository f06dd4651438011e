#pragma once
// The session bus connection every desktop service of ours opens (the portal, the file manager).

#include <memory>
#include <string>
#include <string_view>

namespace sdbus {
class IConnection;
}

namespace kzo::platform {

// `address` empty: the session's own bus. None when no bus answers (no socket, a refused connection);
// a bus that is not there is never waited for.
std::unique_ptr<sdbus::IConnection> open_session_bus(const std::string& address);

// A portal request's handle token, new in this process: `prefix`, the process id and a counter.
std::string portal_request_token(std::string_view prefix);
// The request path the portal will use: the sender's unique name without ':' and with '.' as '_'.
std::string portal_request_path(const std::string& unique_name, const std::string& token);
// The match rule for the Response signal of the request at `path`.
std::string portal_response_rule(const std::string& path);

}  // namespace kzo::platform
