#pragma once
// Which file hosts each account's service serves, fetched into SupportedHosts.

#include <asio/awaitable.hpp>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "debrid/lib/accounts.hpp"

namespace kzo::debrid {

using HostsFailure = std::pair<ServiceKind, DebridError>;

// "(RealDebrid, Service(...))".
std::string debug_text(const HostsFailure& failure);

asio::awaitable<std::expected<std::vector<std::string>, DebridError>> fetch_service_hosts(
    std::shared_ptr<ServiceAccount> account);

// Every account of the list as it is now, one after another; the first failure, the others go on.
asio::awaitable<std::optional<HostsFailure>> fetch_hosters(DebridAccounts accounts);

}  // namespace kzo::debrid
