/*
 * Runs an editable, wrapping text field inside its own frame and handles scrolling here rather
 * than in the scroll area. In each frame the offset stored under the salt is read and forced onto
 * the scroll area, then moved by wheel and bar, limited and stored again, so a move made now shows
 * in the next frame. The edit runs inside the scroll area's callback, and its response goes back
 * to the caller. The context menu comes last and uses the edit's own id.
 */
#include "ui/kit/controls/multiline_box.hpp"

#include <algorithm>
#include <cmath>
#include <variant>

#include "ui/core/scroll_area.hpp"
#include "ui/core/text_edit.hpp"
#include "ui/kit/controls/text_box.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/scroll_bars.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/kit/widget_ops.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::ui {

namespace {

// The reader, the writer and the bar's id all build on this one id, so the salt must be unique for
// each box.
Id offset_id(std::string_view salt) {
    return Id::of("multiline-scroll", salt);
}

// The edit inside the scroll area, with the single-line box's right-click, paste and Enter rules.
TextEditOutput run_inner_edit(Ui& inner, Rect area, Id id, std::string& text, Rgba8 colour, bool enabled) {
    Context& ctx = inner.ctx();
    TextEditOptions opt;
    opt.font = ui_font();
    opt.text_colour = colour;
    opt.caret_colour = theme::theme_colour(theme::Role::Text);
    opt.multiline = true;
    opt.direction = ui_is_rtl() ? Dir::Rtl : Dir::Ltr;
    // Paste events are rewritten before the edit reads them, and only while this edit has the
    // focus, so a paste meant for another widget keeps its text.
    if (enabled && ctx.focused() == id) {
        for (auto& e : inner.input().events()) {
            if (auto* p = std::get_if<Event::Paste>(&e.what)) p->utf8 = flatten_pasted_lines(p->utf8);
        }
    }
    // Has to be read before text_edit runs: keep_selection_on_right_click needs the selection as
    // it was before the click.
    const auto saved = saved_selection(ctx, id);
    TextEditOutput out;
    // Placed in the scrolled content, so it moves with the offset.
    const Rect at = Rect::from_size(inner.max_rect().min, area.size());
    withhold_alt_text(inner, [&] { out = text_edit(inner, at, id, text, opt); });
    keep_selection_on_right_click(ctx, out, false, saved, text, false);
    if (enabled && out.response.secondary_clicked() && out.response.interact_pos)
        open_edit_menu_at(ctx, id, *out.response.interact_pos);
    // The keyboard menu opens at the lower left corner of the visible area, not of the scrolled
    // content.
    if (enabled && out.response.has_focus && ctx.input().consume_key(Modifiers{.shift = true}, Key::F10) > 0)
        open_edit_menu_at(ctx, id, {area.min.x, area.max.y});
    // What Enter left: the dialog's default button must not see it.
    if (out.response.has_focus) {
        consume_key_press(ctx, Key::Enter, inner.viewport());
        hold_dialog_keys(ctx, id, true, false);
    }
    return out;
}

}  // namespace

float multiline_scroll_offset(Context& ctx, std::string_view salt) {
    const auto* v = ctx.memory().get<float>(offset_id(salt));
    return v ? *v : 0;
}

Response multiline_text_box(Ui& ui, Rect r, std::string& text, std::string_view salt, bool enabled) {
    Context& ctx = ui.ctx();
    Painter p = ui.painter();
    paint_field_frame(p, r, enabled ? FieldState::Normal : FieldState::Disabled);
    const Rgba8 colour = theme::theme_colour(enabled ? theme::Role::Text : theme::Role::TextDisabled);
    const float stored = multiline_scroll_offset(ctx, salt);
    // For a box from x = 0 to 200 the text spans 4 to 180 and the bar 182 to 199, so the two never
    // overlap.
    const Rect area{{r.min.x + 4, r.min.y + 2}, {r.max.x - 20, r.max.y - 3}};
    const Rect clip{{r.min.x + 2, r.min.y + 2}, {r.max.x - 2, r.max.y - 2}};
    const Rect bar{{r.max.x - 18, r.min.y + 1}, {r.max.x - 1, r.max.y - 1}};
    const float row = ctx.fonts().row_height(ui_font());
    const float view_h = area.height();
    // The wheel is read here, in whole rows, and kept from the toolkit's own scrolling.
    float wheel = 0;
    const auto& ptr = ui.input().pointer();
    if (ptr.pos && mirror(r).contains(*ptr.pos)) {
        wheel = take_wheel_delta(ui, row, std::max(std::floor(view_h / row), 1.0f));
        // Follows take_wheel_delta, which needs these events. Left in the input, they would reach
        // the scroll area below as well.
        ui.input().take_if([](const Event& e) { return std::holds_alternative<Event::Wheel>(e.what); });
    }
    Ui child = ui.child(area, clip);
    if (!enabled) child.disable();
    ScrollOptions so;
    so.forced_offset = Vec2{0, stored};
    so.show_bar = false;
    const Id inner_id = Id::of("multiline", salt).with("text");
    TextEditOutput edit;
    const ScrollOutput scrolled = scroll_area(child, area, Id::of("scroll", salt), so, [&](Ui& inner) {
        edit = run_inner_edit(inner, area, inner_id, text, colour, enabled);
    });
    const float content = scrolled.content_size.y;
    // The inner max keeps the upper bound at 0 or more, because std::clamp requires its bounds in
    // order.
    float offset = std::clamp(scrolled.offset.y, 0.0f, std::max(scrolled.max_offset.y, 0.0f));
    const float before = offset;
    offset += row * wheel;
    if (enabled && content > view_h)
        draw_scroll_bars(ui, offset_id(salt).with("bar"), bar, true, content, view_h, row, offset);
    // With content 300 and a view of 100, an offset of 210 ends at 200; content shorter than the
    // view ends at 0.
    offset = std::min(std::max(content - view_h, 0.0f), std::max(offset, 0.0f));
    // The text was already drawn at the old offset, so another frame is needed to show the new
    // one.
    if (offset != before) ctx.request_repaint();
    ctx.memory().put(offset_id(salt), offset);
    if (edit.response.has_focus) paint_field_focus(p, r);
    if (enabled) (void)run_edit_menu(ui, inner_id, text, false, true);
    return edit.response;
}

}  // namespace kzo::ui
