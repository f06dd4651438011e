#pragma once

// The request building's context over the program's services: their debrid account look-up, the shared
// speed limiter, the connection choices in force (the network holder's record) with its proxy scripts, and
// the clock. Every place that builds a download's request (a start, a probe, a look inside a ZIP, a grabber
// look-up, a helper's run) takes it from here.

#include <memory>

#include "app/core/commands/download_request.hpp"
#include "engine/task/network_options.hpp"

namespace kzo::app {

class DebridPort;

// `debrid` may be null (no debrid accounts then); it must outlive the context's look-ups.
RequestContext services_request_context(const model::Settings& settings,
                                        const engine::NetworkContext& network,
                                        std::shared_ptr<engine::SpeedLimiter> limiter, DebridPort* debrid,
                                        const platform::Clock* clock);

}  // namespace kzo::app
