#pragma once
// The crash monitor's report window: a native window of its own ("kivodownloadmanager-crash") drawn by the
// toolkit with the crash screen as its only content, the report worker beside it, redrawn once a second
// so the worker's progress shows without input. It returns when the user closes it.

#include <cstdint>
#include <filesystem>
#include <string>

#include "app/window/crash/crash_screen.hpp"
#include "crash/monitor/issue_search.hpp"
#include "crash/monitor/report.hpp"
#include "crash/monitor/report_worker.hpp"
#include "ui/core/context.hpp"

namespace kzo::ui {

inline constexpr std::string_view kCrashAppId = "kivodownloadmanager-crash";

struct CrashWindowInput {
    crash::CrashReport report;
    std::filesystem::path data_folder;
    std::uint32_t pid = 0;
    crash::ProjectPlace place;
    float zoom = 1;
    crash::RendererFailureRecorder record_failure;
};

// The desktop's actions: the program's process looked at through /proc, the clipboard of the window,
// addresses through the desktop's opener, files shown in their folder, the restart by pidfd.
CrashScreenActions desktop_crash_actions();

// The repository page the form opens at.
std::string repository_page(const crash::ProjectPlace& place);

// False when no window could be opened (the report stays in crashes/ all the same).
bool run_crash_window(CrashWindowInput input);

}  // namespace kzo::ui
