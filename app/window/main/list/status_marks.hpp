#pragma once
// The small round mark of a download's state in front of its row, in the list and in the tray panel: the
// icon set's own picture when it has one, else a built-in line drawing coloured by the state's meaning.

#include "app/window/base/window_namespace.hpp"
#include "app/window/main/list/list_row.hpp"
#include "ui/core/ui.hpp"

namespace kzo::window {

// The 16 x 16 point mark with its top-left corner at (x, y), mirrored within the current span.
void paint_download_mark(Ui& ui, Painter& p, StatusIconKind kind, float x, float y, bool selected);

}  // namespace kzo::window
