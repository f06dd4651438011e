#pragma once
// Dragging downloads' files out of the window: an XDND source on the "drag out" thread's own X connection.
// The thread takes over the pointer grab the window's button press made, offers the files as text/uri-list
// to the XDND-aware window under the pointer, and learns from XdndFinished what the target did. After a
// drop that may have moved the files it follows them (platform/drag_follow) and reports where they went.
//
// The action offered: Copy, Move with Shift held, Link with Ctrl and Shift, as file managers do.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/desktop/drag_follow.hpp"

namespace kzo::ui::x11 {

// "file://" and the path with every byte outside letters, digits, "-._~/" written as %XX.
std::string file_uri(const std::filesystem::path& path);
// One address per file, each ended by CR LF.
std::string uri_list(const std::vector<std::filesystem::path>& files);

struct XdndOptions {
    std::chrono::milliseconds grab_limit{1000};     // for the window to let go of the pointer
    std::chrono::milliseconds finish_limit{10000};  // for the target to say it has finished
};
struct XdndResult {
    bool dropped = false;  // a target took the drop
    platform::DropAction action = platform::DropAction::Unknown;
    std::string error;  // set when no drag could run
};
// One drag on a connection of its own, on the calling thread, until the button goes up or Escape.
XdndResult run_xdnd_drag(const std::string& display, const std::vector<std::filesystem::path>& files,
                         const XdndOptions& options = {});

struct DragOutRequest {
    std::string display;                       // the window's X display
    void* window_display = nullptr;            // the window's own Xlib connection, whose pointer grab ends
    std::vector<std::filesystem::path> paths;  // without repeats
    platform::DragReportTarget target;
    std::function<void()> on_drag_end;  // on the drag thread when the drop is over: the window's button is up
    XdndOptions options;
    platform::FollowLimits follow;
};
// Starts the "drag out" thread; false while another drag runs or within 500 ms of its end (so the button
// release that ended it is not taken for a click). Called on the window thread, in its button press.
bool start_drag_out(DragOutRequest request);
bool drag_out_busy();

}  // namespace kzo::ui::x11
