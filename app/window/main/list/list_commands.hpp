#pragma once
// The commands the list answers itself: Arrange, ToggleColumn, ResetColumns, ClearFilters and Find next;
// and the step that keeps the saved layout in line with the list's view.

#include "app/core/view/commands.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/door/window_model.hpp"
#include "app/window/main/list/list_gestures.hpp"

namespace kzo::window {

void run_list_command(WindowModel& door, ListGestures& list, const app::Command& command);

// The columns, widths, visibility, sort and Status fitting into the layout saved with the list; marks the
// list changed when they differ from what it holds. The caller runs it after every list frame.
void store_list_layout(WindowModel& door);

}  // namespace kzo::window
