#pragma once
// The network steps of each pass of the owning thread: the system's proxy script looked for, the adapter
// binding put into the core's network context that every thread reads (running downloads stopped when it
// changes or goes away, and started again once it is usable), and the restarts the program asked for
// itself. Each compares first and writes only on a change, so an idle pass costs a few comparisons. The
// settings' own connection choices reach that context in the settings swap, not here.

#include <string>

#include "app/core/intake/intake_context.hpp"

namespace kzo::app {

// The texts written into a stopped download's log.
std::string adapter_gone_text(std::string_view adapter);
std::string adapter_changed_text();

// The system's script check (throttled) while its configuration applies; the record takes the script
// once it has arrived.
void check_system_script(const Reach& reach, const SettingsDoor& settings, const platform::Clock& clock);

// The watch's binding, put into the network context; on a change every live transfer stops with the matching
// log line and waits on `adapter_waits`. While the binding is usable, the waiting downloads whose runs are
// gone start again. The first call starts the watch (made here unless one is set) and takes its binding as
// the old one.
void follow_adapter(const Starter& st, const std::shared_ptr<AppFace>& face, IntakeState& intake);

// The downloads on `limit_restarts` whose runs are gone start again.
void restart_due_downloads(const Starter& st);

}  // namespace kzo::app
