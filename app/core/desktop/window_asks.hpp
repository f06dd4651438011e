#pragma once
// What the window asks of the core beside the commands: a download's file handed to the desktop, a
// download set to wait for a new address from the browser, a progress window shown. Each runs on the owning
// thread; a download gone from the list does nothing.

#include <cstdint>

#include "app/core/commands/start_state.hpp"
#include "app/core/jobs/job_state.hpp"
#include "app/core/ports/desktop_port.hpp"
#include "app/core/view/desktop/desktop_asks.hpp"
#include "app/core/view/list/list_state.hpp"
#include "model/settings.hpp"

namespace kzo::app {

// Open goes to the services (a finished download only); the others start the desktop's file actions, each on
// a thread of its own.
void open_download_file(const ListState& list, DesktopPort& desktop, JobState& jobs, std::uint64_t id,
                        FileAction action);

// Unless it runs, is finished or waits already, the download waits for a new address from the browser: said
// once in its log, the list saved.
void wait_for_new_address(ListState& list, const JobState& jobs, std::uint64_t id);

// The download's progress window made (with the settings' "show complete"), or shown again when it was
// hidden; true when it was open and showing already, so the window brings it to the front.
bool show_progress_window(const ListState& list, StartState& starting, const model::Settings& settings,
                          std::uint64_t id);

}  // namespace kzo::app
