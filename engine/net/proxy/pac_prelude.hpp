#pragma once
// The standard proxy auto-config helper functions, as JavaScript evaluated before every script (so a
// script may replace any of them). Lookups and the computer's address go through the runner's two natives,
// __kzoResolve(host, all) and __kzoMyIp(all).

#include <string_view>

namespace kzo::net {

std::string_view pac_prelude();

}  // namespace kzo::net
