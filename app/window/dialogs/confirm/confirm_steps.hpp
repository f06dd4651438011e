#pragma once
// The confirmation windows' steps of the main window's frame, in their order: deleting a category,
// downloading again from the start and deleting a queue (the general confirmation window), then the deletion
// of downloads. Each step shows its window while the door holds its question and hands the answer back
// through the door once.

#include <cstddef>
#include <optional>

#include "app/window/door/window_model.hpp"
#include "app/window/frames/secondary_windows.hpp"
#include "ui/core/context.hpp"

namespace kzo::ui {

// What the answers of a pass deleted, for the tree's choice.
struct ConfirmedDeletions {
    std::optional<model::CategoryKind> category;
    std::optional<std::size_t> queue;
};
ConfirmedDeletions confirmation_windows(WindowModel& door, WindowsState& state, Ui& root);

}  // namespace kzo::ui
