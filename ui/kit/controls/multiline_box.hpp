#pragma once
// The editable multi-line field: the field frame, the toolkit's wrapping edit inside it and the program's
// own 17-point scroll bar along its right edge, with the single-line boxes' right-click and Alt rules.

#include <string>
#include <string_view>

#include "ui/core/context.hpp"

namespace kzo::ui {

// `salt` names the box across all windows: its scroll offset is kept under it.
Response multiline_text_box(Ui& ui, Rect r, std::string& text, std::string_view salt, bool enabled);
// The stored scroll offset of the box named by `salt` (0 when absent).
float multiline_scroll_offset(Context& ctx, std::string_view salt);

}  // namespace kzo::ui
