#pragma once
// The "Download video from a page" window (id "video-page"): a page address looked up by yt-dlp on a
// thread of its own, the offers to install yt-dlp, ffmpeg or Node.js, the video's qualities (or, for a
// playlist, its entries with their ticks), the folder, file name and option rows, and the buttons. Download
// Now (the default, also Enter) and Later hand the video, or the ticked entries, to the door; more than 500
// entries are confirmed first ("Add many downloads"). Cancel, Escape and the close box add nothing. The
// window's record (app/core/intake/video/video_page.hpp) lives in the context's memory while it is open; the
// look-up and the install share only their slots with it, taken at the start of each of its frames.

#include <cstdint>
#include <optional>
#include <string_view>

#include "app/core/view/video.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/door/window_model.hpp"
#include "app/window/frames/secondary_windows.hpp"
#include "ui/core/context.hpp"

namespace kzo::window {

inline constexpr std::string_view kVideoPageId = "video-page";
inline constexpr float kVideoWidth = 500;   // pt
inline constexpr float kVideoHeight = 493;  // pt, without the sound row and a wrapped chapters row

enum class VideoAnswer : std::uint8_t { StillOpen = 0, Accepted = 1, Closed = 2 };

// One frame of the body at the content rectangle's origin.
VideoAnswer video_dialog(Ui& ui, WindowModel& door, app::VideoPage& page, Vec2 origin);
// The window's height for the record as it stands.
float video_window_height(const app::VideoPage& page);

// The window opened (with the request the browser sent, looked up at once); open already: it comes forward,
// a new request's address taking the place of the old one.
void open_video_window(WindowModel& door, Ui& root, std::optional<ipc::IpcRequest> request);
// The open window's record, none while it is closed (for the window's samples and tests).
app::VideoPage* open_video_page(Context& ctx);

// The window's step of the main window's frame: opened by the VideoPage command and the browser's video
// pages, shown while open, its go carried out through the door.
void video_window_step(WindowModel& door, WindowsState& windows, Ui& root);

}  // namespace kzo::window
