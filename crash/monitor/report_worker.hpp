#pragma once
// The crash window's worker: it hands the written report to the window, checks whether the program froze
// inside an OpenGL driver (then that renderer is passed over from the next start), fetches the release's
// symbols by itself when they could name more of the report and writes it again, then looks for the issue
// that already reports the problem, and fetches the symbols on the user's ask where it could not do it by
// itself.

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "crash/monitor/issue_search.hpp"
#include "crash/monitor/report.hpp"
#include "crash/monitor/report_screen.hpp"
#include "engine/request/options.hpp"

namespace kzo::crash {

// The worker's share of the window's state: the progress, a wake-up for the user's asks, the stop.
struct ReportWork {
    SharedProgress progress;
    std::condition_variable wake;
    bool stop = false;  // under progress.lock
};

// Asks the worker, from the window's thread.
void ask_issue_search(ReportWork& work);
void ask_symbol_fetch(ReportWork& work);
void stop_report_work(ReportWork& work);

// Records that a renderer failed, for the window start to pass it over (the renderer's name, why).
using RendererFailureRecorder = std::function<void(std::string_view renderer, const std::string& reason)>;

// A module's file name as a driver of OpenGL: Mesa's "*_dri.so" and "libgallium*", NVIDIA's "libGLX_nvidia*"
// and "libnvidia-glcore*".
bool is_opengl_driver(std::string_view module_file);

// True when a freeze happened inside an OpenGL driver while an OpenGL renderer drew, after logging it and
// recording the failure. `own_module` is the program's executable; reaching it first clears the driver.
// KZO_TEST_GL_STALL "1" names "KZO_TEST_GL_STALL" as the driver when the program's module comes first.
bool graphics_driver_stall(const CrashReport& report, const RendererFailureRecorder& record);

struct ReportWorkerInput {
    CrashReport report;
    std::filesystem::path data_folder;
    ProjectPlace place;
    RendererFailureRecorder record_failure;
    // How the symbol archive is downloaded.
    engine::DownloadOptions download = {};
};

// The worker thread's body: runs until stop_report_work; `repaint` after each change the window shows.
void crash_report_worker(ReportWorkerInput input, std::shared_ptr<ReportWork> work,
                         std::function<void()> repaint);

}  // namespace kzo::crash
