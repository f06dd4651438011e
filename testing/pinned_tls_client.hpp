#pragma once
// An HTTPS client for tests that trusts one certificate by its SHA-256 fingerprint, as a careful phone
// does with the remote control's own certificate: the handshake fails unless the server's certificate has
// exactly that fingerprint ("AB:CD:..." upper case), then one request is sent and read until the server
// closes or the answer's length is in.

#include <chrono>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace kzo::testing {

// The raw answer (head and body), or why the exchange failed ("certificate fingerprint mismatch", ...).
std::expected<std::string, std::string> pinned_https_exchange(
    std::string_view host, std::uint16_t port, std::string_view fingerprint, std::string_view request,
    std::chrono::milliseconds limit = std::chrono::seconds(20));

}  // namespace kzo::testing
