#pragma once
// The painters tree lists share (the Add torrent file tree, the link grabber's list): a folder row's
// open/close arrow and the part-ticked mark of a three-state check box. Colours come from the current theme;
// x positions go through the mirror axis, so a closed arrow points left in a right-to-left layout.

#include "ui/core/ui.hpp"

namespace kzo::ui {

// The arrow with its reference point at (x, y): closed 5 x 9 pt from (x + 2, y - 1), open 8 x 5 pt from (x,
// y).
void tree_arrow(Painter& p, float x, float y, bool open);
// The 13 pt box at (x, y) filled, with a dash across: some but not all of its files chosen.
void part_ticked_box(Painter& p, float x, float y);
// The check-box corner radius a part-ticked box uses: the theme's, whole, between 0 and 255.
float part_ticked_radius(float theme_radius);

}  // namespace kzo::ui
