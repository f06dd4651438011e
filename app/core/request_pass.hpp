#pragma once
// One pass of the owning thread's intake: the requests that came in, then the steps that keep the
// process-wide snapshots, the limits, the downloads' progress, the notices and the update checks current.
// The window runs it first in every frame; the headless loop runs it on every wake-up.

#include "app/core/intake/intake_context.hpp"

namespace kzo::app {

// Every request waiting in the channel, in arrival order: a hand-off goes to the link intake, a query gets
// its one answer line, at once or, when it waits for its work, once that is done. True when one of them
// changed the list or the settings. It takes the whole context because the dispatchers it hands each
// request to (answer_query, take_incoming_links) do.
bool take_requests(const IntakeContext& ctx);
// The answers whose work is done now; those whose request changed the list once the list is written.
void send_waiting_answers(std::vector<WaitingAnswer>& waiting_answers, const CommandContext& cmd,
                          TickState& tick);

// The whole pass, in its order: the steps that hand parts out (background_tick, the look answers) get the
// whole context, the others their parts. Nothing in it waits for the network or the disk.
void drain_requests(const IntakeContext& ctx);

}  // namespace kzo::app
