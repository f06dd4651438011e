#pragma once
// Whether a proxy can be reached through the chosen network adapter.

#include <optional>
#include <string_view>

#include "engine/net/addresses/adapter.hpp"

namespace kzo::net {

// A proxy on this computer passes (and sets `on_this_computer` when `mark` is set); a proxy given as an IP
// address must suit the binding; a proxy host name passes here, its addresses meet the binding when the
// connection is made. A text that is no proxy address passes too (reading it fails elsewhere).
std::optional<AdapterError> check_proxy_against_binding(std::string_view proxy, const AdapterBinding& binding,
                                                        bool mark, bool& on_this_computer);

// "localhost" and names under it (any case), loopback and unspecified addresses.
bool is_local_proxy_host(std::string_view host);

}  // namespace kzo::net
