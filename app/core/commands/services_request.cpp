/*
 * Gathers the settings, a snapshot of the connection choices, the limiter and the debrid look-up
 * into one context, which is returned by value.
 */
#include "app/core/commands/services_request.hpp"

#include <utility>

#include "app/core/ports/debrid_port.hpp"
#include "engine/task/network_options.hpp"

namespace kzo::app {

RequestContext services_request_context(const model::Settings& settings,
                                        const engine::NetworkContext& network,
                                        std::shared_ptr<engine::SpeedLimiter> limiter, DebridPort* debrid,
                                        const platform::Clock* clock) {
    UnlockerLookup unlockers;
    // With a null port the look-up stays empty; otherwise the lambda holds just the raw pointer
    // and doesn't own the port.
    if (debrid != nullptr)
        unlockers = [debrid](const model::Settings& current, const net::Url& address) {
            return debrid->find_unlocker(current, address);
        };
    RequestContext context{settings, network.snapshot(), std::move(limiter), std::move(unlockers), clock};
    context.proxy_scripts = network.scripts();
    return context;
}

}  // namespace kzo::app
