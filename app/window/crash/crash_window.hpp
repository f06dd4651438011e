#pragma once
// The crash monitor's report window: a native window of its own ("kivodownloadmanager-crash") drawn by the
// toolkit with the crash screen as its only content, the report worker beside it, redrawn once a second
// so the worker's progress shows without input. It returns when the user closes it.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/window/base/window_namespace.hpp"
#include "app/window/crash/crash_screen.hpp"
#include "crash/monitor/issue_search.hpp"
#include "crash/monitor/monitor.hpp"
#include "crash/monitor/report.hpp"
#include "crash/monitor/report_worker.hpp"
#include "ui/core/context.hpp"

namespace kzo::window {

inline constexpr std::string_view kCrashAppId = "kivodownloadmanager-crash";

// How an attempt of the window draws: with the system's OpenGL, or with Mesa's llvmpipe
// (LIBGL_ALWAYS_SOFTWARE=1), so a report after the driver failed is not drawn with the same driver.
enum class CrashDrawing : std::uint8_t { OpenGl, Llvmpipe };
// The attempts in order for a data folder; the program chooses them from its renderer marks there.
using CrashDrawingPlan = std::function<std::vector<CrashDrawing>(const std::filesystem::path& data)>;

struct CrashWindowInput {
    crash::CrashReport report;
    std::filesystem::path data_folder;
    std::uint32_t pid = 0;
    crash::ProjectPlace place;
    float zoom = 1;
    crash::RendererFailureRecorder record_failure;
    std::shared_ptr<std::atomic<bool>> answered_again;  // the frozen program answers again
    std::string theme = "classic";
    bool always_dark = false;
    bool dark_mode_support = true;
    std::vector<CrashDrawing> drawing{CrashDrawing::OpenGl};
};

// The look of the settings: a built-in theme by its name ("native" from the desktop's look; a theme file is
// not read here, so it draws as classic), dark when always dark, or when the desktop prefers dark and dark
// mode is supported.
void apply_report_look(std::string_view theme, bool always_dark, bool dark_mode_support, bool desktop_dark);

// The zoom the window is drawn at: the override (KZO_ZOOM) when in force, else the interface size setting
// snapped to the program's zoom steps, as its own windows are.
float report_window_zoom(std::uint16_t interface_size, std::optional<float> override_factor);

// The desktop's actions: the program's process looked at through /proc, the clipboard of the window,
// addresses through the desktop's opener, files shown in their folder, the restart by pidfd.
// Their threads are kept by `helpers`, which joins them when it goes.
class CrashHelpers;
CrashScreenActions desktop_crash_actions(std::shared_ptr<CrashHelpers> helpers);

// The repository page the form opens at.
std::string repository_page(const crash::ProjectPlace& place);

// False when no window could be opened (the report stays in crashes/ all the same).
bool run_crash_window(CrashWindowInput input);

// Whether the user is busy (a full-screen program in front, the screen locked): the state's words, none
// when free. None set: nobody is busy.
using BusyProbe = std::function<std::optional<std::string>()>;
void set_crash_busy_probe(BusyProbe probe);

// Makes this process's crash monitor open the report window after a crash, with the look and language of
// the saved settings; with "hold popups" on, the window waits while the user is busy. `place` is where the
// repository lives; `record` keeps a renderer's failure for the next start; `plan` picks what draws (none:
// the system's OpenGL).
void install_crash_window(crash::ProjectPlace place, crash::RendererFailureRecorder record = {},
                          CrashDrawingPlan plan = {});

// The window program's crash monitor (its command line read by crash::read_monitor_command): the monitor
// with its report window; `record` keeps a renderer's failure for the next start, `plan` picks what draws
// the window.
int crash_monitor_with_window(const crash::MonitorCommand& command,
                              crash::RendererFailureRecorder record = {}, CrashDrawingPlan plan = {});

}  // namespace kzo::window
