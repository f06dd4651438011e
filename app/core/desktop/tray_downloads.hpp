#pragma once
// The tray menu (app/core/view/desktop/tray_menu.hpp) kept in line with the core's own state: the speed
// limiter, the main queue and the downloads whose transfer runs.

#include <vector>

#include "app/core/jobs/job_state.hpp"
#include "app/core/view/desktop/tray_menu.hpp"
#include "app/core/view/list/list_state.hpp"
#include "model/settings.hpp"

namespace kzo::app {

// The downloads with a running transfer, in list order.
std::vector<TrayDownload> tray_running_downloads(const ListState& list, const JobState& jobs);

// All three from the list, its runs and the settings; true when the entries changed.
bool sync_tray_menu(TrayMenu& menu, const ListState& list, const JobState& jobs,
                    const model::Settings& settings);

}  // namespace kzo::app
