#pragma once
// Dragging downloads' files out of the list: a press on a row that moved far enough drags the files of the
// selected complete downloads whose files were not moved away (the pressed row alone when it is not among
// the selected ones). The drag runs on the "drag out" thread; files a drop moved are followed there and
// the list follows them in the tick.

#include <cstdint>
#include <span>
#include <vector>

#include "app/window/base/window_namespace.hpp"
#include "app/window/door/window_model.hpp"
#include "platform/desktop/drag_follow.hpp"
#include "ui/core/context.hpp"

namespace kzo::window {

// The downloads whose files the drag carries, in the list's order; a file that is not there is left out.
std::vector<platform::DraggedDownload> drag_out_downloads(const WindowModel& door,
                                                          std::span<const std::uint64_t> shown,
                                                          std::uint64_t pressed);

// Starts the drag from the main window; false (with a log line saying why) when none could start.
bool start_list_drag_out(const WindowModel& door, Context& ctx, std::span<const std::uint64_t> shown,
                         std::uint64_t pressed);

}  // namespace kzo::window
