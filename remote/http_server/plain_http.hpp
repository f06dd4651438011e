#pragma once
// The plain-HTTP side of an HTTPS port: the host part of a Host header, and the answer to a plain head (a
// redirect to the HTTPS root of the same port for a host the check accepts, else a 400), read from at most
// the bytes a visitor sent, decoded leniently. Neither ever fails.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace kzo::http_server {

// The trimmed text up to and including "]" for a bracketed host, else without a ":digits" port.
std::string_view host_without_port(std::string_view text);

// The whole answer; the first Host line wins.
std::string plain_http_answer(std::string_view head, std::uint16_t port,
                              const std::function<bool(std::string_view)>& host_check);

}  // namespace kzo::http_server
