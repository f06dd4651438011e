#pragma once
// Files dragged out of the list or a Download complete window and moved by the drop: the drag thread's
// reports, taken each frame, make each download follow its file (or mark it moved away when nobody could
// say where it went), with a line in its log.

#include <vector>

#include "app/core/tick/tick_context.hpp"
#include "platform/desktop/drag_follow.hpp"

namespace kzo::app {

// Applies the reports in order; a download that is gone or whose file is no longer the dragged path is
// left alone. True when the list changed.
bool apply_drag_moves(ListState& list, const platform::Clock& clock, CompletionState& completion,
                      const std::vector<platform::DragMoveReport>& reports);
// The frame's step: the reports since the last frame.
void drag_moves_step(ListState& list, const platform::Clock& clock, CompletionState& completion);

}  // namespace kzo::app
