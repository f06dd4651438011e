#pragma once
// The main window's per-frame update of everything outside its own panel: the head (the frame's time and
// the popup hold, the Help menu's windows, the queued hand-offs with the duplicate window), then one step per
// secondary window in the fixed order of the window table (a step whose window is closed costs one test),
// then the frame's end, which lets the popup hold forget the popups that stopped asking. A window opened by
// an earlier step's answer shows in the same frame when its own step comes later, else in the next one.

#include <cstdint>
#include <optional>
#include <vector>

#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/confirm/confirm_steps.hpp"
#include "app/window/dialogs/confirm/files_exist_window.hpp"
#include "app/window/dialogs/progress/progress_window.hpp"
#include "app/window/door/window_model.hpp"
#include "app/window/frames/secondary_windows.hpp"
#include "ui/core/context.hpp"

namespace kzo::window {

// What the windows' answers of a frame leave for the main window itself.
struct WindowUpdateAnswers {
    ConfirmedDeletions deleted;                             // for the tree's choice
    std::optional<std::vector<std::uint64_t>> group_shown;  // a group's "Show in list"
    app::QueuesBefore queues_before;                        // the Scheduler applied: the tree follows
};

// `existing_files`: the main window's existing-files question, when it keeps one.
WindowUpdateAnswers main_window_update(WindowModel& door, WindowsState& windows, Ui& root,
                                       ProgressHostFacts facts = {},
                                       std::optional<ExistingFilesRequest>* existing_files = nullptr);

}  // namespace kzo::window
