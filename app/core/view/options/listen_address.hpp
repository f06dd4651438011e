#pragma once
// Whether the address the remote control is told to listen on can be reached from beyond the local
// network, so the Remote page warns before phones elsewhere could try to pair.

#include <string_view>

namespace kzo::app {

// An address text ("203.0.113.5", "2001:db8::1", "[::1]") that is neither loopback, private nor link-local;
// false for the empty choice (every local address) and for anything that is no address.
bool listen_address_is_public(std::string_view listen);

}  // namespace kzo::app
