/*
 * Lays out and draws rows of a label and a value. A caller first decides one RowLayout for all its
 * labels, then draws the rows from top to bottom, passing each returned height on as the next
 * row's y. Every row also gets one accessibility node that joins label and value.
 */
#include "app/window/main/preview/detail_rows.hpp"

#include <algorithm>
#include <cmath>

#include "app/window/base/window_namespace.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/menu/edit_menu.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {

float widest_label(Context& ctx, std::span<const std::string_view> labels) {
    float widest = 0;
    for (const auto l : labels) widest = std::max(widest, text_width(ctx, ui_font(), l));
    return widest;
}

RowLayout decide_row_layout_for_width(float widest, float left, float right) {
    const float w = right - left;
    // With left 0, right 300 and a widest label of 80.4, values start at 91 and the rows go side
    // by side, as 81 is under 135 and 209 points remain. With right at 190 only 99 remain, so
    // values go below their labels.
    const float value_x = left + std::ceil(widest) + 10;
    return {std::ceil(widest) <= 0.45f * w && right - value_x >= 110, value_x, left, right};
}

RowLayout decide_row_layout(Context& ctx, std::span<const std::string_view> labels, float left, float right) {
    std::vector<std::string_view> translated;
    // Measured after translation, because label widths differ between languages.
    for (const auto l : labels) translated.push_back(i18n::translate(l));
    return decide_row_layout_for_width(widest_label(ctx, translated), left, right);
}

float show_detail_row(Ui& ui, const RowLayout& layout, float y, std::string_view label,
                      std::string_view value, RowKind kind, std::string_view key) {
    Context& ctx = ui.ctx();
    const Rgba8 muted = theme::theme_colour(theme::Role::TextMuted);
    const float label_end = layout.side_by_side ? layout.value_x - 6 : layout.right;
    show_fitted_label(ui, layout.left, y + 11, label, muted, label_end, std::string("preview-label-") += key);
    const float vx = layout.side_by_side ? layout.value_x : layout.left;
    const float vy = layout.side_by_side ? y + 11 : y + 26;
    const Rgba8 ink =
        theme::theme_colour(kind == RowKind::Warning ? theme::Role::Error : theme::Role::MenuText);
    if (kind == RowKind::Copyable) {
        // The direction marks go into the drawn text alone; copying and the hover text use the
        // value as given.
        const std::string shown = i18n::isolate_text(i18n::kLri, value);
        const std::string fitted = fit_text(ctx, ui_font(), shown, std::max(layout.right - vx, 0.0f));
        const Rect drawn = caption_at(ui, vx, vy, fitted, ink);
        const Id id = Id::of("copyable", "preview-copy", key);
        const Response r = ui.interact(drawn, id, {true, true, false, true});
        copyable_text(ctx, r, value);
        // Both strings carry the marks, so they differ just when the value was cut to fit.
        if (fitted != shown) r.hover_text(value);
        (void)menu::copy_menu(ui, r.id, value);
    } else {
        show_fitted_label(ui, vx, vy, value, ink, layout.right, std::string("preview-value-") += key);
    }
    const Id field = Id::of("preview-field", key);
    auto& node = ctx.access().node(field);
    node.role = Role::Label;
    constexpr std::string_view blanks = " \t\r\n\f\v";
    const std::size_t from = label.find_first_not_of(blanks);
    // Blanks around the label are trimmed, so "  Size: " is read out as "Size:". A label of blanks
    // alone becomes empty.
    const std::string_view text = from == std::string_view::npos
                                      ? std::string_view()
                                      : label.substr(from, label.find_last_not_of(blanks) + 1 - from);
    node.label = std::string(text) + " " + std::string(value);
    node.bounds = mirror(Rect{{layout.left, y}, {layout.right, vy + 4}});
    // The next row starts 20 points lower side by side (11 + 4 + 5) and 38 lower when stacked (26
    // + 4 + 8).
    return vy + 4 + (layout.side_by_side ? 5 : 8);
}

}  // namespace kzo::window
