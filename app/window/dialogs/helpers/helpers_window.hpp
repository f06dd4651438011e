#pragma once
// The helper programs window ("Helpers", 500 x 402 pt): a row each for yt-dlp, ffmpeg, gallery-dl and the
// JavaScript runtime with what the downloads will run, the own copy's update line and its Go back and Update
// buttons, the choice of one's own program and the way back to the own copy; below them the switch of the
// automatic helper updates, the message line of the last job, "Check for updates" and "Close". Two openings
// at once: "video-helpers" (the menu, the video window, the name "helpers") and "gallery-helpers" (the
// gallery window). Each frame collects the window's scans and jobs first; nothing drawn reads a file.

#include <cstdint>
#include <string_view>

#include "app/core/view/jobs.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/door/window_model.hpp"
#include "app/window/frames/secondary_windows.hpp"
#include "ui/core/context.hpp"

namespace kzo::window {

inline constexpr std::string_view kVideoHelpersId = "video-helpers";
inline constexpr std::string_view kGalleryHelpersId = "gallery-helpers";
inline constexpr float kHelpersWidth = 500;   // pt
inline constexpr float kHelpersHeight = 402;  // pt

// One frame of the body at the content's corner `o`; `window_id` keys its file choosers and `now` is the
// Unix time the update lines count from. True when the window is to close.
bool helpers_window(Ui& ui, WindowModel& door, app::HelpersWindowState& state, std::string_view window_id,
                    Vec2 o, std::int64_t now);

// True once after the window `id` closed: its page then looks for its helper again.
bool helpers_window_closed(Context& ctx, std::string_view id);

// The windows' step of the main window's frame: opened by the names "helpers", "video-helpers" and
// "gallery-helpers", run while open.
void helpers_windows_step(WindowModel& door, WindowsState& windows, Ui& root);

}  // namespace kzo::window
