// The header band: resizing, fitting, moving and sorting the columns, its painting and tips.

#include <algorithm>
#include <cmath>

#include "app/window/base/window_namespace.hpp"
#include "app/window/main/list/list_frame.hpp"
#include "ui/core/platform.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/menu/menu_labels.hpp"

namespace kzo::window::list_detail {

namespace {

using TR = theme::Role;
using HK = HeaderDrag::Kind;

// Turns pointer input on the header band into column changes, then paints the band from the
// result. A press records a HeaderDrag and header_press_x; later frames resize the column or turn
// the press into a move, and the release drops the column or counts as a click that sorts or
// toggles a filter popup. This state lives in call.g between frames, while widths, order and sort
// go to call.view. header_pass handles input before painting, and paint_ghost draws the moving
// column on a layer of its own.
Rect band_rect(const ListGeometry& g) {
    return {{g.x0, g.header_top}, {g.x1, g.header_bottom}};
}

// A divider is tried before the cell under the pointer, because a point near a divider usually
// lies inside a cell as well. A press beyond the last column leaves no drag but still sets
// header_press_x.
void press(ListCall& call, Vec2 at) {
    const auto& spans = call.geo.spans;
    HeaderDrag& d = call.g.header_drag;
    call.g.header_press_x = at.x;
    if (auto i = divider_near(spans, at.x)) {
        d = {HK::Resizing, spans[*i].column, call.view.widths[spans[*i].column], at.x, 0};
    } else if (auto j = span_at(spans, at.x)) {
        d = {HK::Pressed, spans[*j].column, 0, at.x, 0};
    } else {
        d = {};
    }
}

void follow(ListCall& call, Vec2 at) {
    HeaderDrag& d = call.g.header_drag;
    if (d.kind == HK::Resizing) {
        call.ctx().set_cursor(CursorIcon::ResizeHorizontal);
        // The width is worked out from the start of the drag, not from the last frame, so rounding
        // does not add up: a width of 100 pressed at 200 and dragged to 230 gives 130. It never
        // goes below 16.
        call.view.widths[d.column] = std::max(16.0f, std::round(d.start_width + at.x - d.press_x));
        // The status column now has a width set by hand, so the flag that says it fits is dropped;
        // fit does the same.
        if (d.column == app::kStatusColumn) call.view.status_fits = false;
    } else if (d.kind == HK::Pressed && std::abs(at.x - d.press_x) >= 5) {
        float left = 0;
        for (const ColumnSpan& s : call.geo.spans)
            if (s.column == d.column) left = s.left;
        // The grab offset is where in the cell the press landed: a press at 130 in a column
        // starting at 100 gives 30. It is measured from the press, not from the point where the 5
        // points were passed.
        d = {HK::Moving, d.column, 0, d.press_x, d.press_x - left};
    }
}

// The order of the checks matters. A click near a divider does nothing, a click on the funnel
// toggles the popup, and only what is left changes the sorting.
void sort_click(ListCall& call, Vec2 at) {
    if (divider_near(call.geo.spans, at.x)) return;
    if (filter_button_click(call, at.x, at.y)) return;
    const auto i = span_at(call.geo.spans, at.x);
    if (!i) return;
    call.view.sort = next_sort(call.view.sort, call.geo.spans[*i].column);
    call.out.sort_changed = true;
}

void release(ListCall& call) {
    HeaderDrag& d = call.g.header_drag;
    const auto pos = call.ptr.pos;
    if (d.kind == HK::Moving && pos) {
        const float drop = nearest_column_edge(call.geo.spans, pos->x);
        call.view.order = moved_order(call.view, call.geo.spans, d.column, drop);
    }
    // Must be worked out before the two resets below, which wipe the drag and the press it reads.
    // A press that moved or resized a column is never a click, even if the pointer came back to
    // where it started.
    const bool was_click = d.kind != HK::Moving && d.kind != HK::Resizing && call.g.header_press_x && pos &&
                           std::abs(pos->x - *call.g.header_press_x) < 5 && call.geo.in_band(*pos);
    d = {};
    call.g.header_press_x.reset();
    if (was_click) sort_click(call, *pos);
}

// Gives the column its fitted width and ends any gesture, so the first click of the double click
// leaves no resize behind.
void fit(ListCall& call, std::size_t span) {
    const std::size_t column = call.geo.spans[span].column;
    call.view.widths[column] = fitted_width(call.ctx(), column, call.rows);
    if (column == app::kStatusColumn) call.view.status_fits = false;
    call.g.header_drag = {};
    call.g.header_press_x.reset();
}

void interact(ListCall& call, const Response& r) {
    const PointerFrame& p = call.ptr;
    // A double click on a divider fits the column and returns before press could start a new
    // resize with the same press.
    if (r.double_clicked && p.press) {
        if (auto i = divider_near(call.geo.spans, p.press->x)) {
            fit(call, *i);
            return;
        }
    }
    // Press, follow and release run in this order, so a press and its release arriving in one
    // frame still make a click.
    if (p.press && call.geo.in_band(*p.press)) press(call, *p.press);
    if (p.pos && call.g.header_drag.kind != HK::None) follow(call, *p.pos);
    if (p.released && (call.g.header_drag.kind != HK::None || call.g.header_press_x)) release(call);
    // The button is up but this frame saw no release, so the gesture is abandoned without dropping
    // the column or sorting.
    if (!p.primary_down && !p.released) {
        call.g.header_drag = {};
        call.g.header_press_x.reset();
    }
    // The pointer is unmirrored here, while the menu's position is handed out mirrored back.
    if (r.secondary_clicked() && p.pos) call.out.header_menu = Vec2{mirror_x(p.pos->x), p.pos->y};
    if (r.hovered && p.pos && divider_near(call.geo.spans, p.pos->x))
        call.ctx().set_cursor(CursorIcon::ResizeHorizontal);
}

// Four stacked lines, 9 points in from the cell's right edge, make the triangle. Ascending puts
// the shortest line on top; descending flips the rows with 3 - fi. In a band of height 20 from 0
// they lie at y 8 to 11.
void paint_arrow(Painter& p, float right, float top, float h, bool ascending) {
    const float cx = right - 9;
    for (int i = 0; i < 4; ++i) {
        const float fi = static_cast<float>(i);
        const float y = std::floor(h / 2) + top - 2 + (ascending ? fi : 3 - fi);
        hline(p, cx - fi, cx + fi, y, colour(TR::HeaderSortArrow));
    }
}

void paint_cell(ListCall& call, Painter& p, const Response& r, const ColumnSpan& s) {
    const ListGeometry& g = call.geo;
    const PointerFrame& ptr = call.ptr;
    const bool idle = call.g.header_drag.kind == HK::None || call.g.header_drag.kind == HK::Pressed;
    const bool hot = r.hovered && ptr.pos && s.left <= ptr.pos->x && ptr.pos->x <= s.right &&
                     call.g.header_drag.kind == HK::None;
    const bool pressed = hot && r.down_on;
    const bool sorted = call.view.sort && call.view.sort->column == s.column;
    const Rect cell{{s.left, g.header_top}, {s.right, g.header_bottom}};
    if (sorted)
        fill(p, cell, colour(pressed ? TR::SubtlePressed : hot ? TR::SubtleHot : TR::HeaderSorted));
    else if (hot)
        fill(p, cell, colour(pressed ? TR::SubtlePressed : TR::SubtleHot));
    if (sorted) paint_arrow(p, s.right, g.header_top, g.header_h, call.view.sort->ascending);
    if (hot || sorted) paint_header_edge(p, mirror_x(s.left), mirror_x(s.right), g.header_bottom - 1, hot);
    paint_column_divider(p, mirror_x(s.right), g.header_top, g.header_bottom - 1, colour(TR::HeaderSep));
    const bool took = paint_cell_filter(call, s, hot);
    // 10 covers the left inset of 6 and a right margin of 4. A sorted cell 100 wide with a funnel
    // leaves 62, so the caption ends by 68 and the funnel starts at 70. The result can be negative
    // in a narrow cell, hence the max with 0 in fit_text's argument.
    float room = s.right - s.left - 10 - (sorted ? 14 : 0) - (took ? 14 : 0);
    const std::string_view caption = column_caption(s.column);
    // The queue column's one letter ("W" in German) may take its right margin: an ellipsis in its place
    // says nothing.
    if (s.column == app::kQueueColumn && text_width(call.ctx(), ui_font(), caption) <= room + 3) room += 3;
    const std::string shown = fit_text(call.ctx(), ui_font(), caption, std::max(0.0f, room));
    paint_text_at(call.ctx(), p, s.left + 6, g.header_top + 15, shown, colour(TR::Text));
    if (hot && idle) {
        // The whole band shares one response, so the copy gets an id for its column; otherwise the
        // tips of two columns could not be told apart.
        const Id tip = Id::of(std::string_view("list-header"), static_cast<std::uint64_t>(s.column));
        Response cell_r = r;
        cell_r.id = tip;
        // The queue column's caption is too short to explain itself, so its tip is offered
        // whenever the cell is hot; other columns get one only when the caption was cut.
        if (s.column == app::kQueueColumn)
            call.ctx().show_tooltip(cell_r, menu::tr_ctx("column", "Queue"));
        else if (shown != caption)
            call.ctx().show_tooltip(cell_r, caption);
    }
}

}  // namespace

void header_pass(ListCall& call) {
    const ListGeometry& g = call.geo;
    const Rect band = band_rect(g);
    const Response r =
        call.ui.interact(mirror(band), Id::from("list-header"), Sense{true, true, true, false});
    // Before the painting, so that the cells show the drag state and sorting this frame's input
    // has just produced.
    interact(call, r);
    Painter p = call.ui.painter().clipped(mirror(band));
    fill(p, band, colour(TR::Header));
    paint_header_edge(p, mirror_x(band.min.x), mirror_x(band.max.x), band.max.y - 1, false);
    const Response hot = r;
    for (const ColumnSpan& s : call.geo.spans) paint_cell(call, p, hot, s);
}

void paint_ghost(ListCall& call) {
    const HeaderDrag& d = call.g.header_drag;
    if (d.kind != HK::Moving || !call.ptr.pos) return;
    const ListGeometry& g = call.geo;
    const Ui ghost = call.ui.area(Id::from("col-ghost"), BandOrder::Foreground, mirror(call.geo.rect).min);
    Painter p = ghost.painter().clipped(mirror(call.geo.rect));
    // Taking off the grab offset keeps the ghost under the pointer at the spot where it was
    // seized: pointer 200 and grab 30 put its left edge at 170.
    const float left = call.ptr.pos->x - d.grab;
    const float w = call.view.widths[d.column];
    fill(p, {{left, g.header_top}, {left + w, g.header_bottom}}, colour(TR::ListDragGhost));
    paint_text_at(call.ctx(), p, left + 6, g.header_top + 15, column_caption(d.column), colour(TR::Text));
    // The same nearest_column_edge call as in release, so the accent line marks the edge where the
    // column will land.
    const float edge = nearest_column_edge(g.spans, call.ptr.pos->x);
    fill(p, {{edge - 1, g.header_top}, {edge + 1, g.header_bottom}}, colour(TR::Accent));
}

}  // namespace kzo::window::list_detail
