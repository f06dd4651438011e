#pragma once
// A read-only text area: its text wrapped inside 6-point margins, scrolled by whole lines with the wheel, the
// arrow and page keys, Home and End (whichever widget has the focus), a scroll bar when the text is longer
// than the area, and a copy menu. The lines are laid out again only when the text, the room or the font
// changed, so a long text costs its layout once.

#include <string_view>

#include "ui/core/context.hpp"

namespace kzo::ui::menu {

// One frame of the area; `r` is given left to right. Its scroll offset lives under `id`.
void read_only_text_area(Ui& ui, Id id, Rect r, std::string_view text, Rgba8 colour, float line_height);

}  // namespace kzo::ui::menu
