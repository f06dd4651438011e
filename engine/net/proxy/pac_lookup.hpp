#pragma once
// The operating system's resolver as proxy scripts see it: dnsResolve, isResolvable and isInNet with a
// name ask it, not the user's DNS choice or the adapter binding. A look-up runs on the resolver's own
// thread while the caller waits at most a given time; one that outlives the wait is given up and its
// memory freed once the resolver is done with it.

#include <chrono>
#include <string>
#include <vector>

namespace kzo::net {

// The host's addresses as text (IPv4 and IPv6, in the resolver's order, each once); empty when the
// look-up fails or has not answered within `within`.
std::vector<std::string> system_host_addresses(const std::string& host, std::chrono::milliseconds within);

}  // namespace kzo::net
