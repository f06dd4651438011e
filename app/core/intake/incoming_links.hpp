#pragma once
// Links handed in from outside (the browser's host, a second start, the command line, a phone) as the
// program takes them without a window.

#include <optional>
#include <string>

#include "ipc/request.hpp"

namespace kzo::app {

struct AppCore;

// `exit` quits; without a window, `start_queue` starts the first queue and a `url` is added (started or
// queued) and logged with where it came from. The add's answer line, when an add was tried.
std::optional<std::string> take_incoming_links(AppCore& core, ipc::IpcRequest request);

}  // namespace kzo::app
