#pragma once
// One pass of the owning thread's intake: the requests that came in, then the steps that keep the
// process-wide snapshots, the limits, the downloads' progress, the notices and the update checks current.
// The window runs it first in every frame; the headless loop runs it on every wake-up.

#include "app/core/intake/intake_context.hpp"

namespace kzo::app {

// Every request waiting in the channel, in arrival order: a hand-off goes to the link intake, a query gets
// its one answer line, at once or, when it waits for its work, once that is done. True when one of them
// changed the list or the settings. It takes the whole context because it makes the links' parts
// (`links()`) that it hands each request's dispatcher (answer_query, take_incoming_links).
bool take_requests(const IntakeContext& ctx);
// Downloads added for callers that were told "timeout" meanwhile, with those callers' reply senders: a
// caller's connection tells it "timeout" once its sender is gone, so they are held until the withdrawal
// is saved.
struct UnheardAdds {
    std::vector<std::uint64_t> ids;
    std::vector<platform::Sender<std::string>> callers;
};

// The answers whose work is done now; those whose request changed the list once the list is written. The
// downloads added for callers that were told "timeout" meanwhile, to be withdrawn (run_loop_pass does).
UnheardAdds send_waiting_answers(std::vector<WaitingAnswer>& waiting_answers, const Store& store,
                                 const ListSaving& saving, const std::shared_ptr<AppFace>& face,
                                 TickState& tick);

// The tick with the scheduler's power step between its halves: what ended in this pass is seen by the power
// step at once (a stop that ends a queue's last download runs its when-done actions in the same pass), and
// what the power step changed is shown and saved by the tick's second half.
void run_loop_tick(const TickContext& ctx, PowerState& power);

// The whole pass, in its order: the steps that hand parts out (the tick, the look answers) get the
// whole context, the others their parts. Nothing in it waits for the network or the disk.
void run_loop_pass(const IntakeContext& ctx);

}  // namespace kzo::app
