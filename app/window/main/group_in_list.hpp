#pragma once
// A finished group's "Show in list": the main window comes back to the front, the group's downloads still
// in the list become the selection (the first one the anchor and focus), the tree shows all downloads when
// its choice hides one of them, and the list scrolls to the first. A group none of whose downloads is left
// only brings the window back.

#include <cstdint>
#include <vector>

#include "app/window/base/window_namespace.hpp"
#include "app/window/door/window_model.hpp"
#include "app/window/main/main_window.hpp"
#include "ui/core/context.hpp"

namespace kzo::window {

void show_group_in_list(WindowModel& door, MainWindow& window, Ui& root,
                        const std::vector<std::uint64_t>& ids);

}  // namespace kzo::window
