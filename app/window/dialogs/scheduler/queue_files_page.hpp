#pragma once
// The Scheduler's "Files in the queue" tab: how many of the queue's downloads run at once, the queue's
// downloads in order under a header whose column widths the user drags (30 to 600 points, kept for the
// run), several rows selected by click, Shift and Ctrl, and Move down, Move up and Remove from the queue
// (also the Delete key). It edits the shown working queue only. Window thread only.

#include <span>

#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/scheduler/scheduler_window.hpp"

namespace kzo::window {

inline constexpr std::string_view kFilesWidthsKey = "sched-files-widths";

void queue_files_page(Ui& ui, SchedulerWindowState& s, Vec2 o, std::span<const model::Item> items,
                      const SpeedOf& speed_of);

}  // namespace kzo::window
