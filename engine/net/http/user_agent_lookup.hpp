#pragma once
// Whether the start-up's look-up of the default browser has stored its identity yet, for the windows that
// tell "still looking" from "not one we know". Any thread; the store is the one of user_agent.hpp.

#include <optional>

#include "engine/net/http/user_agent.hpp"

namespace kzo::net {

// The stored identity; none until the look-up stored one.
std::optional<BrowserIdentity> looked_up_browser_identity();

}  // namespace kzo::net
