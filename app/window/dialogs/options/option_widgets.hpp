#pragma once
// Small drawing pieces the Options window, its sub-windows and a few other windows share: the widest of
// several translated captions, a caption that runs to the window's edge, a caption placed before a control,
// the multi-line text area and list columns wide enough for their headers. They keep no state of their own.

#include <span>
#include <string>
#include <string_view>

#include "app/window/base/window_namespace.hpp"
#include "ui/core/context.hpp"
#include "ui/kit/lists/text_row_list.hpp"

namespace kzo::window {

// The widest translated text in the interface font; 0 for none, a width that is no number passed over.
float widest_text_width(std::span<const std::string_view> texts, Ui& ui);

// A one-line caption from (x, y) whose room ends 6 points before the window's edge (mirrored in
// right-to-left); cut with "..." and then shown whole on hover. The rectangle it took.
Rect window_label(Ui& ui, float x, float y, std::string_view text, Rgba8 colour);

// A caption before a control whose near edge is `control_x`: from x, or ending 5 points before the control
// when it would come closer, not left of `left_limit`, then cut with its whole text on hover under `hover`.
Rect caption_before(Ui& ui, float x, float y, std::string_view text, Rgba8 colour, float control_x,
                    float left_limit, std::string_view hover);

// The columns' edges, from the last back, moved left where a column's translated header would be shortened
// (the header is painted from 7 points in to 3 before the edge); the first column gives the room.
void fit_column_headers(Ui& ui, std::span<RowListColumn> columns);

// A multi-line box over `text` filling `rect`, keyed by `id`; disabled it shows the text and takes no input.
void text_area(Ui& ui, Rect rect, std::string& text, std::string_view id, bool enabled);

}  // namespace kzo::window
