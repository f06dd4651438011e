/*
 * Paints page headings and handles clicks on check-box captions, both from positions given in
 * left-to-right layout and mirrored just before use.
 */
#include "ui/kit/caption_helpers.hpp"

#include "i18n/translate.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::ui {

void aligned_title(Ui& ui, Painter& p, const FontId& font, float x, float y, std::string_view text) {
    Context& ctx = ui.ctx();
    const std::string_view shown = i18n::translate(text);
    // With the English text 80 wide and the translation 100, x = 20 becomes 0 and both end at 100.
    if (shown != text) x += text_width(ctx, font, text) - text_width(ctx, font, shown);
    const Rgba8 colour = theme::theme_colour(theme::Role::Text);
    const auto block = layout_text(ctx, font, shown, colour);
    // Mirroring turns the left edge into the right one, so the width comes off.
    const float left = mirror_axis() ? mirror_x(x) - block->rect.width() : x;
    paint_text_block(ctx, p, left, y, block, colour);
}

Response caption_toggle(Ui& ui, Rect rect, std::string_view key, bool& value) {
    const Id id = Id::of(ui.viewport(), ui.area_id(), std::string_view("caption"), key);
    Response r = ui.interact(mirror(rect), id, Sense::button());
    if (r.clicked()) {
        value = !value;
        r.changed = true;
    }
    return r;
}

}  // namespace kzo::ui
