#pragma once
// The window thread's watchers, started by the window start on that thread: the disk watch when
// asked (KZO_DISK_WATCH "1", or the test mode's slow disk KZO_TEST_SLOW_DISK in ms), and the freeze
// watchdog, whose reports go to the crash monitor with a dump of the stalled process.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/window/base/window_namespace.hpp"
#include "platform/diagnostics/disk_watch.hpp"
#include "platform/diagnostics/freeze_watch.hpp"

namespace kzo::window {

// From the two variables' values; none when neither asks for the watch.
std::optional<platform::DiskWatchOptions> disk_watch_asked(const std::optional<std::string>& watch,
                                                           const std::optional<std::string>& slow_ms);

// The watchdog stops and is joined when the returned object goes (the window loop's end).
std::unique_ptr<platform::FreezeWatchdog> start_window_watches(bool started_with_session);

}  // namespace kzo::window
