/*
 * Answers two yes-or-no questions from the values passed in and keeps no state of its own.
 */
#include "app/core/intake/upkeep/proxy_checks.hpp"

#include <variant>

#include "engine/task/network_options.hpp"

namespace kzo::app {

bool follows_system_proxy(const model::Settings& settings) {
    switch (model::effective_proxy_mode(settings)) {
        case model::ProxyMode::System:
            return true;
        case model::ProxyMode::Script:
            return false;
        case model::ProxyMode::Manual: {
            // The same reading of the manual keys that the connections take.
            const auto proxy = engine::effective_proxy(settings, nullptr);
            // A manual entry that yields no ManualProxy does not count as a proxy, so the browser
            // setting decides.
            if (proxy && std::holds_alternative<net::ManualProxy>(*proxy)) return false;
            return settings.proxy_from_browser;
        }
        case model::ProxyMode::None:
        case model::ProxyMode::Other:
            break;
    }
    return settings.proxy_from_browser;
}

bool same_proxy_login(const std::optional<ProxyLogin>& a, const std::optional<ProxyLogin>& b) {
    // An absent login differs from one with two empty strings, because the optionals compare their
    // presence first.
    return a == b;
}

}  // namespace kzo::app
