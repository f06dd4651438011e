#pragma once
// Release notes as plain text, and the read-only text area that shows them (and the crash report). The
// notes' light markup is reduced to its text: headings and bullet items start lines of their own, the plain
// lines of a paragraph are joined with a space, links keep only their text. The area wraps its text inside
// 6-point margins, scrolls by whole lines with the wheel, the arrow and page keys, Home and End (whichever
// widget has the focus), shows a scroll bar when the text is longer than the area, and has a copy menu.

#include <string>
#include <string_view>

#include "ui/core/context.hpp"

namespace kzo::ui {

// Each "[text](address)" replaced by its text; a "[" without a later "](" and ")" stays as it is.
std::string strip_links(std::string_view line);

std::string flatten_release_notes(std::string_view notes);

// One frame of the area; `r` is given left to right. Its scroll offset lives under `id`.
void read_only_text_area(Ui& ui, Id id, Rect r, std::string_view text, Rgba8 colour, float line_height);

}  // namespace kzo::ui
