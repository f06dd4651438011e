#pragma once
// The pieces of the progress window's body, each drawn from the content origin: the three pages, the rename
// row of the status page and the connection details. Internal to the window.

#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/progress/progress_window.hpp"

namespace kzo::window {

// The status page's rows; the x where their values start.
float status_page(Ui& ui, app::ProgressWindowState& w, const ProgressView& v, Vec2 o);
void rename_row(Ui& ui, app::ProgressWindowState& w, const ProgressView& v, Vec2 o, float value_x);
void speed_page(Ui& ui, app::ProgressWindowState& w, const ProgressView& v, Vec2 o);
void completion_page(Ui& ui, app::ProgressWindowState& w, const ProgressView& v, Vec2 o);
// The segment map and the connection table under the buttons (`d`: the lower block's origin).
void connection_details(Ui& ui, const ProgressView& v, Vec2 d);

// A push button that is drawn disabled (and does nothing) unless `enabled`.
Response button_if(Ui& ui, Rect r, std::string_view caption, bool is_default, bool enabled);

// The parsed number of a limit box: digits only, 0 when empty or past 64 bits.
std::uint64_t limit_box_value(std::string_view text);
// The box's value × 1024, saturating.
std::uint64_t kb_to_bytes(std::uint64_t kb);

}  // namespace kzo::window
