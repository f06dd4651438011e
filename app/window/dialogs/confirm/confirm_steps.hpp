#pragma once
// The first confirmation windows of the main window's frame, one after the other: deleting a category,
// downloading again from the start and deleting a queue (the general confirmation window). The deletion of
// downloads (delete_window) comes later in the frame, after Add URL. Each shows its window while the door
// holds its question and hands the answer back through the door once.

#include <cstddef>
#include <optional>

#include "app/window/base/window_namespace.hpp"
#include "app/window/door/window_model.hpp"
#include "app/window/frames/secondary_windows.hpp"
#include "ui/core/context.hpp"

namespace kzo::window {

// What the answers of a pass deleted, for the tree's choice.
struct ConfirmedDeletions {
    std::optional<model::CategoryKind> category;
    std::optional<std::size_t> queue;
};
ConfirmedDeletions confirmation_windows(WindowModel& door, WindowsState& state, Ui& root);

}  // namespace kzo::window
