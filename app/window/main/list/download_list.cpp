/*
 * Runs one frame of the download list, from input to painting to the outcome. The public entry
 * sets up a mirror scope and a ListCall, and run_list sends that one record through every step;
 * each step reads what earlier ones left in it. Column widths must be settled before the geometry,
 * and the geometry before the passes that take input and paint. What the user asked for gathers in
 * the record's outcome, which is moved out at the end.
 */
#include "app/window/main/list/download_list.hpp"

#include <algorithm>
#include <cmath>

#include "app/window/base/window_namespace.hpp"
#include "app/window/main/list/list_filters.hpp"
#include "app/window/main/list/list_frame.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/ui_text.hpp"

namespace kzo::window {

namespace list_detail {

using TR = theme::Role;

// Rounds to the nearest row, so with rows of 20 points an offset of 50 gives 2.5 and row 3. A
// negative offset gives row 0.
std::size_t ListGeometry::first_row(float scroll_y) const {
    return h > 0 ? static_cast<std::size_t>(std::max(0.0f, std::round(scroll_y / h))) : 0;
}

// Counts whole rows only, and at least one even when the area is lower than a row, so paging by
// this number still moves.
std::size_t ListGeometry::rows_that_fit() const {
    if (h <= 0) return 1;
    return static_cast<std::size_t>(std::max(1.0f, std::floor((y1 - y0) / h)));
}

// The offset that puts the last full page in view: 100 rows of 20 points with 12 fitting give 88 x
// 20 = 1760. The comparison comes first because the counts are unsigned and n - m would wrap for a
// short list.
float ListGeometry::max_scroll_y() const {
    const std::size_t m = rows_that_fit();
    return static_cast<float>(n > m ? n - m : 0) * h;
}

// Returns the text's width so that the caller can go on after it. On a mirrored axis x becomes the
// text's right edge, hence the width taken off.
float paint_text_at(Context& ctx, Painter& p, float x, float y, std::string_view text, Rgba8 c) {
    const auto block = layout_text(ctx, ui_font(), text, c);
    const float w = block->rect.width();
    const float left = mirror_axis() ? mirror_x(x) - w : x;
    // y is the baseline.
    paint_text_block(ctx, p, left, y - 1, block, c);
    return w;
}

void fill(Painter& p, Rect r, Rgba8 c) {
    if (r.empty()) return;
    p.rect_crisp(mirror(r), c);
}

// Both ends are included: from 10 to 20 the line covers 11 points.
void hline(Painter& p, float x_from, float x_to, float y, Rgba8 c) {
    fill(p, {{x_from, y}, {x_to + 1, y + 1}}, c);
}

void vline(Painter& p, float x, float y_from, float y_to, Rgba8 c) {
    fill(p, {{x, y_from}, {x + 1, y_to + 1}}, c);
}

// Gathers the frame's pointer input once for all passes, with x put through the same mirroring
// that fill applies when painting. Of several primary presses in one frame the first is kept, with
// the modifiers held at that moment; a release of the primary button is noted wherever it comes
// among the events.
PointerFrame read_pointer(Ui& ui) {
    PointerFrame f;
    const FrameInput& in = ui.input();
    const PointerState& ps = in.pointer();
    f.pos = ps.pos;
    if (f.pos) f.pos->x = mirror_x(f.pos->x);
    f.primary_down = ps.is_down(Button::Primary);
    f.any_down = ps.down.any();
    f.mods = in.modifiers();
    f.time = in.time();
    for (const Event& e : in.events()) {
        const auto* b = std::get_if<Event::ButtonE>(&e.what);
        if (b == nullptr) continue;
        if (b->pressed) f.any_pressed = true;
        if (b->button != Button::Primary) continue;
        if (b->pressed && !f.press) {
            f.press = Vec2{mirror_x(b->pos.x), b->pos.y};
            f.press_mods = b->mods;
        } else if (!b->pressed) {
            f.released = true;
        }
    }
    return f;
}

void layout_geometry(ListCall& call) {
    ListGeometry& g = call.geo;
    const Rect r = call.geo.rect;
    g.header_h = theme::theme_size(theme::Size::ListHeader);
    // At least one point, so the divisions by the row height stay valid.
    g.h = std::max(1.0f, theme::theme_size(theme::Size::ListRow));
    g.n = call.rows.size();
    // The 3 points are the margins used below: 2 before the content and 1 after it, across and
    // down.
    g.view_w = r.width() - 3;
    g.view_h = r.height() - 3;
    g.total_w = columns_width(call.view);
    g.vbar = false;
    g.hbar = false;
    // Each bar takes room that may make the other one necessary, so the choice is made twice. If
    // bars took 16 points, columns of 290 in a view of 300 would need no horizontal bar at first;
    // once the rows call for a vertical one, only 284 are left and the second pass adds it. Two
    // passes settle it, since a bar added late only strengthens the need for the other. An empty
    // list gets no horizontal bar.
    for (int pass = 0; pass < 2; ++pass) {
        g.hbar = g.n > 0 && g.total_w > g.view_w - (g.vbar ? kBar : 0);
        g.vbar = static_cast<float>(g.n) * g.h > g.view_h - g.header_h - (g.hbar ? kBar : 0);
    }
    g.shown_w = g.view_w - (g.vbar ? kBar : 0);
    g.header_top = r.min.y + 2;
    g.header_bottom = g.header_top + g.header_h;
    g.x0 = r.min.x + 2;
    g.x1 = r.max.x - 1 - (g.vbar ? kBar : 0);
    g.y0 = g.header_bottom;
    g.y1 = r.max.y - 1 - (g.hbar ? kBar : 0);
    ListGestures& st = call.g;
    // Whole points, never past the bar's own end: a fractional end rounded up is clamped back by the bar
    // every frame, and the list would ask for frames for ever.
    st.scroll_x =
        std::clamp(std::round(st.scroll_x), 0.0f, std::floor(std::max(0.0f, g.total_w - g.shown_w)));
    g.spans = column_spans(call.view, g.x0, st.scroll_x);
    g.c = g.spans.empty() ? g.x0 : g.spans.back().right;
}

void paint_frame(ListCall& call) {
    Painter p = call.ui.painter();
    const Rect r = call.geo.rect;
    fill(p, r, colour(TR::ListFrame));
    // Painted over the frame colour one point in from each side, which leaves a border one point
    // wide.
    fill(p, {{r.min.x + 1, r.min.y + 1}, {r.max.x - 1, r.max.y - 1}}, colour(TR::List));
}

// A press anywhere in the window: the list owns the keyboard when it was inside.
void update_activity(ListCall& call) {
    // Without a press the list keeps the activity it had.
    if (!call.ptr.any_pressed) return;
    bool inside = false;
    for (const Event& e : call.ui.input().events())
        if (const auto* b = std::get_if<Event::ButtonE>(&e.what); b && b->pressed)
            inside = inside || call.geo.rect.contains(b->pos);
    call.g.active = inside;
    // The rows area gives the keyboard up with it.
    if (!inside) call.ctx().surrender_focus(Id::from("download-list"));
}

void status_widths(ListCall& call) {
    // While the fit is on, the width is set anew each frame, before the geometry adds the widths
    // up.
    if (call.view.status_fits) call.view.widths[app::kStatusColumn] = status_fit_width(call.ctx());
}

// A column still at its default width grows to show its caption whole in any language; one the user sized
// (or fitted) is left as it is.
void caption_widths(ListCall& call) {
    app::ListView& v = call.view;
    for (const std::size_t c : visible_columns(v)) {
        const ColumnInfo& info = column_info(c);
        // The half point of tolerance lets a width that differs from the default only by rounding
        // still count as the default.
        if (info.fixed || std::abs(v.widths[c] - info.width) > 0.5f) continue;
        const bool sorted = v.sort && v.sort->column == c;
        v.widths[c] = std::max(v.widths[c], caption_width_need(call.ctx(), c, sorted));
    }
}

ListOutcome run_list(ListCall& call) {
    call.ptr = read_pointer(call.ui);
    update_activity(call);
    paint_frame(call);
    status_widths(call);
    caption_widths(call);
    layout_geometry(call);
    // A text filter's popup keeps the typing for its box.
    const bool popup_types = call.g.filter_popup && filter_choices(call.g.filter_popup->column).empty();
    // The keys are handled before the header and rows are drawn, so a move made by a key shows in
    // this same frame.
    if (call.geo.n > 0 && call.g.active && !call.g.keyboard_blocked && !popup_types) list_keyboard(call);
    header_pass(call);
    rows_pass(call);
    if (call.g.filter_popup) filter_popup_pass(call);
    paint_grid_columns(call);
    paint_ghost(call);
    scroll_bars(call);
    rows_mouse(call);
    // Read only now, after the keyboard and mouse passes, which work on the same record.
    call.out.focus = call.focus;
    call.out.rows_rect = {{call.geo.x0, call.geo.y0}, {call.geo.x1, call.geo.y1}};
    return std::move(call.out);
}

}  // namespace list_detail

ListOutcome download_list(Ui& ui, Rect rect, app::ListView& view, ListGestures& gestures, RowSource& rows,
                          std::span<const bool> selected, std::optional<std::size_t> focus,
                          std::span<const std::uint64_t> visible_ids, std::span<const model::Item> items) {
    // Must live until run_list returns: painting and pointer reading both mirror within these
    // edges.
    MirrorScope mirror(rect.min.x, rect.max.x);
    list_detail::ListCall call{ui, view, gestures, rows, selected, focus, visible_ids, items, {}, {}, {}, {}};
    call.geo.rect = rect;
    // A focus past the end, as after rows were removed or filtered out, is dropped here, so the
    // passes start with a valid row or none.
    if (call.focus && *call.focus >= rows.size()) call.focus.reset();
    return list_detail::run_list(call);
}

ListOutcome download_list(Ui& ui, Rect rect, app::ListView& view, ListGestures& gestures,
                          std::span<const ListRow> rows, std::span<const bool> selected,
                          std::optional<std::size_t> focus, std::span<const std::uint64_t> visible_ids,
                          std::span<const model::Item> items) {
    // Lives on this stack frame, which is enough because the list is drawn before the call
    // returns.
    SpanRows source(rows);
    return download_list(ui, rect, view, gestures, source, selected, focus, visible_ids, items);
}

}  // namespace kzo::window
