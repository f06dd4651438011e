/*
 * Keeps the latest usable caption of a viewport, with its rectangle and the pass it was drawn in.
 */
#include "app/ui/kit/labels.hpp"

#include "platform/text.hpp"

namespace kzo::ui {

void remember_caption(Ui& ui, std::string_view text, Rect rect) {
    const std::string_view trimmed = platform::trim_ascii_whitespace(text);
    // A rejected caption leaves the earlier record in place.
    if (trimmed.empty() || platform::code_point_count(trimmed) > 140) return;
    Context& ctx = ui.ctx();
    ctx.memory().put(ui.viewport().with("last-caption"),
                     CaptionRecord{std::string(trimmed), rect, ctx.pass().number});
}

}  // namespace kzo::ui
