#pragma once
// The answer of the "Download later" queue choice (the pending choice lives in StartState::queue_pick): the
// downloads just added for later join the queue the user picked, which may be started at once. Runs on the
// owning thread; a queue that went away while the window was open changes nothing.

#include <cstddef>
#include <optional>

#include "app/core/commands/command_context.hpp"
#include "app/core/view/commands/window_records.hpp"

namespace kzo::app {

// None (Cancel, Escape, the close box): the downloads stay outside every queue. A choice appends each id
// not yet in that queue, in order, starts the queue when asked and marks the list changed. Either way the
// pending choice is gone.
void answer_queue_pick(const Store& store, const model::Settings& settings, const CorePorts& ports,
                       const Tell& tell, std::optional<QueueChoice> choice);

}  // namespace kzo::app
