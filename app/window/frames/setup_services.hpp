#pragma once
// What the welcome window's helpers page, the browser extension page and the helper programs window share:
// which helpers the setup offers, whether an install of one runs or may be offered, taking a job's one
// result, a painted text made readable under a role and a number, the "Installed" line with its mark and a
// plain progress bar. All run on the window thread and keep nothing of their own.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/view/jobs.hpp"
#include "app/core/view/setup.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/door/door_names.hpp"
#include "app/window/frames/banner_head.hpp"
#include "platform/runtime/channel.hpp"
#include "platform/runtime/owned_threads.hpp"
#include "tools/helpers/tool_records.hpp"
#include "ui/core/context.hpp"
#include "ui/core/painter.hpp"

namespace kzo::window {

// One install the setup started: its one result, success or the problem with its advice.
using app::SetupInstallSlot;
struct HelperJob {
    tools::ToolKind kind = tools::ToolKind::YtDlp;
    std::shared_ptr<SetupInstallSlot> slot;
};

// A job whose result is wanted: the slot until its result has been taken.
template <class T>
struct JobHandle {
    std::shared_ptr<app::ResultSlot<T>> slot;
    bool wanted = false;
};

// An install's failure as it came, worded as the page draws it (its problem and advice apart).
struct SetupInstallFailure {
    app::InstallFailure failure;
    tools::ToolKind kind = tools::ToolKind::YtDlp;
};

using RuntimeCheckSlot = app::ResultSlot<std::optional<tools::FoundProgram>>;

// The welcome window's helpers page, kept while the window is open.
struct HelpersStepState {
    std::optional<platform::Receiver<app::HelperPresence>> probe;  // an answer still awaited
    std::vector<HelperJob> jobs;                                   // uncollected installs, in start order
    std::optional<std::filesystem::path> tools_folder;             // none: nothing can be installed
    std::optional<SetupInstallFailure> failure;                    // the last install failure
    JobHandle<std::optional<tools::FoundProgram>> runtime_check;
    bool runtime_check_wanted = false;
    bool has_ytdlp = false;
    bool has_ffmpeg = false;
    bool has_own_node = false;
    bool needs_runtime = false;
    bool installed_here = false;
    // Last: the probes are joined as the page's state goes.
    std::shared_ptr<platform::OwnedThreads> probes = std::make_shared<platform::OwnedThreads>();
};

// yt-dlp and ffmpeg, then the JavaScript runtime when none is usable; gallery-dl never.
std::vector<tools::ToolKind> setup_helper_kinds(bool needs_runtime);
// A job of that kind has no result yet.
bool helper_job_running(std::span<const HelperJob> jobs, tools::ToolKind kind);
// The probe has answered, the tools folder is known, the helper is not there and no install of it runs.
bool helper_needs_install(const HelpersStepState& state, tools::ToolKind kind);

// The result once the job has finished, the handle emptied then; else nothing and the handle as it was.
template <class T>
std::optional<T> take_job_result(JobHandle<T>& handle) {
    if (!handle.slot) return std::nullopt;
    std::optional<T> result = handle.slot->get();
    if (!result) return std::nullopt;
    handle.wanted = false;
    handle.slot.reset();
    return result;
}

// `text` right-aligned at x (shortened to the room the painter's clip leaves) with the OK mark before it;
// the text's rectangle as painted.
Rect paint_ok_line(Ui& ui, Painter& painter, float x, float y, std::string_view text, Rgba8 colour);
// Track, the fill from the left edge (also right to left) for `fraction` clamped to 0..1 (NaN as 0) and the
// outline; the theme's own bar look when it has one. `rect` as painted (callers mirror it).
void paint_progress_bar(Painter& painter, Rect rect, float fraction, Rgba8 colour);

}  // namespace kzo::window
