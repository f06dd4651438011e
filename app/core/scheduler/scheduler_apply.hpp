#pragma once
// Carrying out what the Scheduler window asked for in a frame, in the order asked: starting and stopping the
// live queue of a name, and Apply, which replaces the application's queues and the four download-limit
// settings with the window's snapshot (queues gone from it are stopped first; the others keep running by
// name) and marks the list for saving. Window thread; a name no live queue has does nothing.

#include <optional>
#include <string>
#include <vector>

#include "app/core/commands/command_context.hpp"
#include "app/core/view/list/visible_rows.hpp"
#include "app/core/view/scheduler/scheduler_records.hpp"
#include "app/core/view/scheduler/scheduler_state.hpp"

namespace kzo::app {

// The queue-started sound is the desktop port's; Apply swaps the settings.
QueuesBefore carry_out_scheduler_requests(const Store& store, const SettingsDoor& settings,
                                          const CorePorts& ports, const Tell& tell,
                                          std::vector<SchedulerRequest> requests);

}  // namespace kzo::app
