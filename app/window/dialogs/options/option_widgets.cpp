/*
 * Measures, places and shortens captions for option windows, mostly by comparing a text's width in
 * the interface font with the room it has. Captions that had to be cut get their full text on
 * hover.
 */
#include "app/window/dialogs/options/option_widgets.hpp"

#include <algorithm>
#include <cmath>

#include "app/window/base/window_namespace.hpp"
#include "i18n/translate.hpp"
#include "ui/kit/controls/multiline_box.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/ui_text.hpp"

namespace kzo::window {

float widest_text_width(std::span<const std::string_view> texts, Ui& ui) {
    float widest = 0;
    for (std::string_view t : texts) {
        const float w = text_width(ui.ctx(), ui_font(), i18n::translate(t));
        if (!std::isnan(w)) widest = std::max(widest, w);
    }
    return widest;
}

Rect window_label(Ui& ui, float x, float y, std::string_view text, Rgba8 colour) {
    const FittedLabel l = short_label(ui, x, y, text, colour, ui.max_rect().max.x - 6);
    if (l.cut) full_text_hover(ui, l.rect, "in-window", text);
    return l.rect;
}

Rect caption_before(Ui& ui, float x, float y, std::string_view text, Rgba8 colour, float control_x,
                    float left_limit, std::string_view hover) {
    const float w = text_width(ui.ctx(), ui_font(), text);
    if (x + w <= control_x - 5) return caption_at(ui, x, y, text, colour);
    // With control_x at 100, a caption reaching past 95 is painted again from its far end, given
    // as 94, and may grow back only to left_limit.
    const FittedLabel l = paint_fitted_text(ui, control_x - 5 - 1, y, text, colour, left_limit);
    if (l.cut) full_text_hover(ui, l.rect, hover, text);
    return l.rect;
}

void fit_column_headers(Ui& ui, std::span<RowListColumn> columns) {
    // Runs from the last column to the second, since each step needs the right edge the previous
    // one may have moved. With edges 100 and 150 and a need of 60, the first edge becomes 90.
    // Empty and one-column lists are left alone.
    for (std::size_t i = columns.size(); i-- > 1;) {
        const float need =
            std::ceil(text_width(ui.ctx(), ui_font(), i18n::translate(columns[i].caption))) + 10;
        columns[i - 1].right = std::min(columns[i - 1].right, columns[i].right - need);
    }
}

void text_area(Ui& ui, Rect rect, std::string& text, std::string_view id, bool enabled) {
    (void)multiline_text_box(ui, rect, text, id, enabled);
}

}  // namespace kzo::window
