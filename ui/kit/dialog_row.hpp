#pragma once
// The OK and Cancel row that ends most small dialogs (Enter accepts, Escape cancels).

#include <cstdint>

#include "ui/core/context.hpp"

namespace kzo::ui {

enum class DialogAnswer : std::uint8_t { None = 0, Ok = 1, Cancel = 2 };

// OK at (x + dx, y + dy), 73 x 21, Cancel 81 points further; mirrored under right-to-left layout.
DialogAnswer ok_cancel_buttons(Ui& ui, float x, float y, float dx, float dy, bool ok_enabled);
// Any press of Escape in this frame of the current window that no widget holds (an open drop-down list's).
bool escape_pressed(Context& ctx);

}  // namespace kzo::ui
