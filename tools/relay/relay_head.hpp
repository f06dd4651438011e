#pragma once
// Reading one helper program's request to the relay: the head's end, its parse, the proxy credentials and
// the target, a tunnel or a plain request to forward with its rewritten head.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace kzo::tools {

inline constexpr std::size_t kRelayHeadLimit = 65536;
inline constexpr std::string_view kRelay407 =
    "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic "
    "realm=\"KZO\"\r\nContent-Length: "
    "0\r\nConnection: close\r\n\r\n";

struct RelayRequest {
    std::string method;
    std::string target;
    std::string version;
    std::vector<std::pair<std::string, std::string>> headers;
};

namespace relay {
struct Tunnel {
    bool operator==(const Tunnel&) const = default;
};
struct Forward {
    std::string head;
    bool operator==(const Forward&) const = default;
};
}  // namespace relay

struct RelayTarget {
    std::string host;  // without square brackets
    std::uint16_t port = 0;
    std::variant<relay::Tunnel, relay::Forward> kind;
    bool operator==(const RelayTarget&) const = default;
};

// Where the head ends (just past its blank line), or none while it is incomplete.
std::optional<std::size_t> relay_head_end(std::string_view buffer);
// The answer that ends the connection early (the 407 or a 400 text answer), or the target.
std::variant<std::string, RelayTarget> read_relay_head(std::string_view head, std::string_view password);
std::optional<RelayRequest> parse_relay_request(std::string_view head);
bool relay_credentials_match(const RelayRequest& request, std::string_view password);
// The user name of the request's Basic proxy login; none without one.
std::optional<std::string> relay_login_user(const RelayRequest& request);
std::optional<RelayTarget> tunnel_target(std::string_view target);
std::optional<RelayTarget> forward_target(const RelayRequest& request);
// A complete plain-text answer; the text has its control characters blanked and is cut to 200 characters.
std::string relay_status_answer(std::uint16_t status, std::string_view text);
std::optional<std::string> decode_base64(std::string_view text);

// The status of a server's answer head read to its second space (or the head's end); 0 when it is no
// number from 0 to 65535 or the head is not UTF-8.
std::uint16_t relay_response_status(std::string_view head);
// The final answer's head without its connection headers, ending with "Connection: close".
std::string rewrite_relay_response_head(std::string_view head);

}  // namespace kzo::tools
