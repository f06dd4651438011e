#pragma once
// One pass of the owning thread's intake: the requests that came in, then the steps that keep the
// process-wide snapshots, the limits, the downloads' progress, the notices and the update checks current.
// The window runs it first in every frame; the headless loop runs it on every wake-up.

#include "app/core/intake/intake_context.hpp"

namespace kzo::app {

// Every request waiting in the channel, in arrival order: a hand-off goes to the link intake, a query gets
// its one answer line, at once or, when it waits for its work, once that is done. True when one of them
// changed the list or the settings.
bool take_requests(const IntakeContext& ctx);
// The answers whose work is done now.
void send_waiting_answers(IntakeState& intake, const TickContext& pass);

// The whole pass, in its order. Nothing in it waits for the network or the disk.
void drain_requests(const IntakeContext& ctx);

}  // namespace kzo::app
