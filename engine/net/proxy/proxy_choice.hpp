#pragma once
// The proxy one connection takes, from the user's proxy setting and the address it goes to.

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/net/addresses/proxy_error.hpp"
#include "engine/net/proxy/pac_cache.hpp"
#include "engine/net/proxy/pac_run.hpp"
#include "engine/net/proxy/proxy_address.hpp"
#include "engine/net/proxy/proxy_config.hpp"

namespace kzo::net {

// None: connect directly.
using ProxyRoute = std::optional<ProxyEndpoint>;

struct ProxyChoiceContext {
    PacRunOptions pac;
    PacCache* cache = nullptr;  // none: the script's own (PacScript::answers)
    // The system proxy for an address; none: system_proxy_for.
    std::function<std::optional<std::string>(std::string_view address)> system_proxy;
};

// Every usable route in preference order: one for a fixed setting, the script's readable entries (in its
// order, unreadable ones skipped and logged) for a script; never empty on success.
std::expected<std::vector<ProxyRoute>, ProxyError> proxy_routes_for(const ProxyConfig& config,
                                                                    std::string_view address,
                                                                    const ProxyChoiceContext& context);

// The first of them.
std::expected<ProxyRoute, ProxyError> proxy_route_for(const ProxyConfig& config, std::string_view address,
                                                      const ProxyChoiceContext& context);

// FTP only goes through SOCKS; so does a script's answer, of which only the first entry counts. An HTTP
// proxy chosen by hand or by the first script entry is refused rather than bypassed.
std::expected<ProxyRoute, ProxyError> ftp_proxy_route_for(const ProxyConfig& config, std::string_view address,
                                                          const ProxyChoiceContext& context);

// Forget what depends on the network: the script answers and the remembered desktop settings.
void forget_proxy_answers(PacCache& answers);

}  // namespace kzo::net
