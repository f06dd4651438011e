#pragma once
// Small services of windows that show one task's progress (and of other windows that want the same): an
// element keyboard focus and screen readers reach for each labelled status row, a bar published as a
// progress indicator, the "Hide tab" button and the rectangle of a button kept to the end of its row, a
// one-point painter, and the screen reader's request to set a text box's value. Stateless; window thread.

#include <optional>
#include <string>
#include <string_view>

#include "ui/core/context.hpp"

namespace kzo::ui {

// A focusable element over the row at `y` (its text's base line) from origin.x + 33 to + 520, announced as
// "label: value" (the label alone when the value is empty; "&" read as itself); `key` keeps rows of
// different windows apart.
void status_row(Ui& ui, Vec2 origin, std::uint64_t key, std::string_view label, float y,
                std::string_view value);
// The text status_row announces.
std::string status_row_text(std::string_view label, std::string_view value);

// Registers `r` as a progress indicator from 0 to 100 at 100 × the fraction held within 0..1; paints nothing.
void publish_progress_meter(Ui& ui, Rect r, Id id, double fraction);

// The button's width for its translated caption, at least `r`'s and at most `max_width`, keeping `r`'s top,
// bottom and right edge: in design coordinates, so once mirrored it keeps to the row's visual end.
Rect right_aligned_button_rect(Ui& ui, Rect r, std::string_view caption, float max_width);
// "Hide tab" at (left + 401 .. 497, top + 163 .. 184), widened leftwards for its caption up to 190 points;
// true when activated.
bool hide_tab_button(Ui& ui, float left, float top);

// The one-point square at (x, y), mirrored under right-to-left layout.
void paint_pixel(Painter& p, float x, float y, Rgba8 colour);

// The value a screen reader asked this frame to set the widget `id` to, none when it asked nothing.
std::optional<std::string> value_set_requested(Ui& ui, Id id);

}  // namespace kzo::ui
