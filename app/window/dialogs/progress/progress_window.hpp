#pragma once
// A download's progress window (id "progress-" and the download id), one per download while its record
// lives in the core: the Download status, Speed Limiter and Options on completion pages (the last two can
// be hidden and shown again from the tab row's menu), the bar, the button row (details, "Open in browser"
// for a site that sent a page, Pause/Resume/"Stop and keep"/"Stop and save", Cancel) and the details under
// it: the segment map and the connections, or a torrent's tabs. The body edits only its record; what it
// asks goes to the core as one action per window and frame, carried out after every window is drawn.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/core/view/commands.hpp"
#include "app/core/view/list.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/door/window_model.hpp"
#include "app/window/frames/secondary_windows.hpp"
#include "ui/core/context.hpp"

namespace kzo::window {

inline constexpr float kProgressWidth = 548;          // pt
inline constexpr float kProgressHeight = 269;         // pt without the details
inline constexpr float kProgressDetailsHeight = 440;  // pt with them
inline constexpr float kProgressTorrentHeight = 446;  // pt with a torrent's tabs

// The smoothed figures of one frame: bytes done, each segment's (start, written) and the bar's fraction.
struct ProgressShown {
    double done = 0;
    std::vector<std::pair<std::uint64_t, double>> segments;
    std::optional<double> fraction;  // none: not known
    double rate = 0;                 // bytes per second the shown bytes grow by now
};

// What the body reads in a frame besides its record.
struct ProgressView {
    const model::Item& item;
    const app::ProgressFacts& facts;
    app::RunFacts run;
    double speed = 0;  // bytes per second now
    ProgressShown shown;
    double now = 0;                       // s, input clock
    geo::GeoLoader* countries = nullptr;  // the door's country table; none: no place is shown
};

// Window names and keys.
std::string progress_window_name(std::uint64_t id);
// The inner size for the download and whether the details show.
Vec2 progress_window_size(const model::Item& item, bool details_shown);

// One frame of the body at `origin` (the content's top-left corner); the button pressed, else None.
app::ProgressActionKind progress_window(Ui& ui, WindowModel& door, app::ProgressWindowState& w,
                                        const ProgressView& view, Vec2 origin);

// The glide from the last shown figures to the newest ones (kept by the window per download).
struct ProgressGlide {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> target;  // (start, written)
    std::vector<double> from;
    std::uint64_t target_done = 0;
    double from_done = 0;
    double changed_at = 0;
    double secs = 0;
    double rate = 0;
    bool started = false;
};
// A frame's figures: jumps on the first frame and while complete, else glides over 0.05 .. 0.5 s.
ProgressShown glide_progress(ProgressGlide& g, std::vector<std::pair<std::uint64_t, std::uint64_t>> segments,
                             std::uint64_t done, bool complete, std::optional<double> fraction,
                             std::optional<std::uint64_t> size, double now);

// What the main window's frame knows that the windows need.
struct ProgressHostFacts {
    bool tray_present = false;  // a tray icon shows (the offscreen test mode counts as one)
    bool main_shown = true;     // the main window is not hidden to the tray
};
// The step of the main window's frame: every progress window drawn in record order, then their actions
// carried out.
void progress_windows_step(WindowModel& door, WindowsState& windows, Ui& root, ProgressHostFacts facts);

}  // namespace kzo::window
