#pragma once
// Two ways dialogs designed at fixed coordinates for English adapt to translations and to content known
// only while drawing: a dialog part records the extra height it needs and the window opener adds it, and a
// row of captioned buttons is re-laid so every translated caption fits without passing the row's right end.

#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/core/context.hpp"
#include "ui/kit/controls/push_button.hpp"

namespace kzo::ui {

// Stores ceil(max(height, 0)) under "grow" and the key, asking for a repaint only when it changed. Keys
// are shared by all windows.
void grow_window(Context& ctx, std::string_view key, float height);
std::optional<float> grown_height(Context& ctx, std::string_view key);

struct RowItem {
    float start = 0;
    float width = 0;
    float needed = 0;
};
// Items in filling order (the first nearest `start_limit`): each grows to its need up to max_width, the
// widest give up a point at a time while the row overflows, then the row is placed keeping order and gaps
// (capped at max_gap; NaN for no cap). (start, width) per item.
std::vector<std::pair<float, float>> solve_row(std::span<const RowItem> items, float max_gap,
                                               float start_limit, float max_width);

struct CaptionSlot {
    std::string_view caption;  // English, with its "&" mark
    float left = 0;
    float width = 0;
};
// The slots re-laid for their translated captions, never past `right`; in the order given.
std::vector<ButtonSlot> fit_button_row(Ui& ui, std::span<const CaptionSlot> slots, float max_gap, float right,
                                       float max_width);

}  // namespace kzo::ui
