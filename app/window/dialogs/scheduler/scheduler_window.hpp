#pragma once
// The Scheduler window (id "scheduler"): the queue tree with "Download limits" last, the shown queue's
// "Schedule" and "Files in the queue" tabs or the download-limit page, and seven buttons. It edits a working
// copy (app/core/view/scheduler/scheduler_state.hpp) kept in the context's memory while it is open; Apply,
// Start now and closing hand it to the door in the same frame, with Start and Stop by queue name. Its
// children are the queue-name window ("queue-name") and the delete question ("confirm-Delete queue"); while
// one is open the Scheduler's buttons, Delete key and Escape do nothing. The Scheduler, EditQueue,
// ScheduleQueue and NewQueue commands' window requests open it (an open window keeps its edits and only moves
// page or tab).

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/view/scheduler.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/scheduler/date_time_fields.hpp"
#include "app/window/door/window_model.hpp"
#include "app/window/frames/secondary_windows.hpp"
#include "platform/desktop/power.hpp"
#include "ui/core/context.hpp"
#include "ui/kit/lists/row_list.hpp"

namespace kzo::window {

inline constexpr std::string_view kSchedulerId = "scheduler";
inline constexpr float kSchedulerWidth = 651;   // pt
inline constexpr float kSchedulerHeight = 505;  // pt
inline constexpr std::string_view kQueueNameId = "queue-name";
inline constexpr float kQueueNameWidth = 279;   // pt, in English
inline constexpr float kQueueNameHeight = 120;  // pt

struct SchedulerWindowState {
    app::SchedulerState edit;
    RowListState tree;
    RowListState files;
    std::uint64_t files_reset_seen = 0;
    SegmentFocus focus;
};

using SpeedOf = std::function<std::optional<double>(std::uint64_t)>;

// What a frame of the body reads besides its state.
struct SchedulerFrameInput {
    std::span<const model::Item> items;
    SpeedOf speed_of;                      // a running download's speed, none when it has no run
    std::span<const std::string> running;  // names of the live queues that run
    std::optional<platform::WakeRefusal> wake_failure;
    bool blocked = false;
    std::function<void(std::string_view)> open_help;  // a help page, at once even while blocked
    model::Regional regional;  // the formats in force, from the settings' choice (effective_regional)
};

// One frame of the body at content origin `o`; 2 closes the window, 0 keeps it open.
int scheduler_window(Ui& ui, SchedulerWindowState& s, Vec2 o, const SchedulerFrameInput& in,
                     std::vector<app::SchedulerRequest>& requests);

// The queue name window's width: the English one, or wider to hold a longer prompt on its two lines.
float queue_name_width(Context& ctx);
// The queue-name body: 0 stay open, 1 OK, 2 cancel.
int new_queue_dialog(Ui& ui, Vec2 o, std::string& name, const std::vector<model::Queue>& queues);

// The window's step of the main window's frame; the queue names before an Apply it carried out.
app::QueuesBefore scheduler_step(WindowModel& door, WindowsState& windows, Ui& root);

}  // namespace kzo::window
