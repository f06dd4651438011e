#pragma once
// The program's own scroll bars (a 17-point bar with an arrow button at each end, a proportional thumb,
// page clicks and press-and-hold repetition, in three looks), the wheel in lines, and the repetition itself.

#include <cstdint>
#include <optional>

#include "ui/core/context.hpp"

namespace kzo::ui {

// Draws and handles one bar; true when the offset changed.
bool draw_scroll_bars(Ui& ui, Id id, Rect rect, bool vertical, float total, float view, float line,
                      float& offset);

// This frame's wheel movement in lines (positive downwards), Ctrl and Shift turns left out; a non-zero
// answer marks the wheel as taken in this window for this pass.
float take_wheel_delta(Ui& ui, float points_per_line, float page_lines);
// The window's pass in which the wheel was last taken.
std::optional<std::uint64_t> wheel_taken_pass(Context& ctx);
// Lines per wheel notch; kWheelPage means one page per notch. 3 unless set.
inline constexpr std::uint32_t kWheelPage = 0xffffffffu;
void set_wheel_scroll_lines(std::uint32_t lines);

// Press and hold: fires at once, after 0.4 s, then every 0.05 s while the pointer stays on the widget.
bool press_repeat(Ui& ui, Id id, const Response& r);

}  // namespace kzo::ui
