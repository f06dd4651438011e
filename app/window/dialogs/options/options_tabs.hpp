#pragma once
// The Options window's tab strip: two rows of six tabs, the row holding the shown page in front and its
// tab raised and joined to the page's panel; Ctrl+Tab and Ctrl+Page Down step to the next page, with Shift
// or Page Up to the previous one; a click beats the keys. Also the pages' shared heading.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "app/window/base/window_namespace.hpp"
#include "ui/core/context.hpp"
#include "ui/icons/outline_icons.hpp"

namespace kzo::window {

struct OptionsTab {
    std::string_view label;  // English
    std::size_t page = 0;
    float left = 0, right = 0, label_x = 0;
};
using OptionsTabRow = std::array<OptionsTab, 6>;

// Each tab its translated label's width plus 16; spare room shared out, too little room shared fairly;
// the row spans x 8 to 419 and its last tab ends there.
OptionsTabRow options_tab_row_layout(Context& ctx, OptionsTabRow row);
// The largest whole width each of `widths` may take so that all fit `room`; none when all fit.
std::optional<float> fair_share(std::array<float, 6> widths, float room);

// The window-wide page keys: the tab-order place after (or before) `current` among `count`, none
// without a key. The keys are taken from the frame's input.
std::optional<std::size_t> tab_switch_keys(Ui& ui, std::size_t count, std::size_t current);

// Draws the strip and the page panel at origin `o`; gives the page chosen in this frame, if any.
std::optional<std::size_t> options_tabs(Ui& ui, Vec2 o, std::size_t page);

// A page's heading: the title ending where the English one ends, an etched rule under it.
void page_header(Ui& ui, Vec2 o, std::string_view title, float title_x, float rule_left, float rule_right);
// The same heading after the page's 32-point icon at (21, 54).
void page_header(Ui& ui, Vec2 o, OutlineIcon icon, std::string_view title, float title_x, float rule_left,
                 float rule_right);
// A framed group with its caption on the top edge.
void group_box(Ui& ui, Vec2 o, Rect r, std::string_view caption);

}  // namespace kzo::window
