#pragma once
// The freeze watchdog's side of the crash monitor: its record in the monitor's form, and the hook the
// window start hands the watchdog, which sends each freeze on (and asks for a dump of the stalled process).

#include <cstdint>
#include <functional>

#include "crash/messages.hpp"
#include "platform/diagnostics/freeze_watch.hpp"

namespace kzo::crash {

Freeze freeze_of(const platform::FreezeRecord& record, std::uint32_t ui_thread);

// Flushes the logs, then reports the freeze to the connected monitor; without one only the logs are
// flushed.
std::function<void(const platform::FreezeRecord&)> freeze_reporter(std::uint32_t ui_thread, bool with_dump);

}  // namespace kzo::crash
