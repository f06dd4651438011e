// The pointer on the rows: clicks, double clicks, the row menu, drag-out and the rubber band.

#include <algorithm>
#include <cmath>

#include "app/window/base/window_namespace.hpp"
#include "app/window/main/list/list_frame.hpp"
#include "ui/kit/mirror.hpp"

namespace kzo::window::list_detail {

namespace {

using TR = theme::Role;

// Turns the pointer's presses in the rows area into selection changes, menu requests, drag-outs
// and the rubber band. follow_press holds a primary press in call.g.row_press until it is released
// as a click or becomes a drag; drag_start then sets up either a drag candidate, when it began on
// a row, or a marquee on empty space. drag_out and marquee carry these on from frame to frame.
// rows_mouse runs follow_press first, so a new drag is already served in the frame that starts it.
constexpr float kDragDistance = 5;
// A press held this many seconds becomes a drag even if the pointer has not moved.
constexpr double kDragHold = 0.8;

// Counts in whole rows from the first shown one: with y0 40, rows of 18 and first row 10, y 80
// gives 220 / 18 and so row 12. The range is checked while the value is still a float, since
// converting a negative one to an unsigned type is undefined.
std::optional<std::size_t> row_at(const ListCall& call, Vec2 p) {
    const ListGeometry& g = call.geo;
    const float f = static_cast<float>(g.first_row(call.g.scroll_y));
    const float r = std::floor((p.y - g.y0 + f * g.h) / g.h);
    if (r < 0 || r >= static_cast<float>(g.n)) return std::nullopt;
    return static_cast<std::size_t>(r);
}

float distance(Vec2 a, Vec2 b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

// Gets the position and modifiers of the press, not of the release. To the right of the last
// column there is no row, so a click there clears the selection unless the command key is held.
void click(ListCall& call, Vec2 at, Modifiers mods) {
    const auto row = at.x <= call.geo.c ? row_at(call, at) : std::nullopt;
    if (!row) {
        if (!mods.command()) call.out.select = app::select::Clear{};
        return;
    }
    if (mods.shift)
        call.out.select = app::select::Range{*row, mods.command()};
    else if (mods.command())
        call.out.select = app::select::Toggle{*row};
    else
        call.out.select = app::select::Single{*row};
}

void secondary(ListCall& call, Vec2 at) {
    const auto row = at.x <= call.geo.c ? row_at(call, at) : std::nullopt;
    call.out.menu = RowMenuRequest{row, Vec2{mirror_x(at.x), at.y}};
    if (!row)
        call.out.select = app::select::Clear{};
    else if (call.is_selected(*row))
        call.out.select = app::select::Focus{*row};
    else
        call.out.select = app::select::Single{*row};
}

void drag_start(ListCall& call, const RowPress& press) {
    const auto row = press.pos.x <= call.geo.c ? row_at(call, press.pos) : std::nullopt;
    if (row) {
        call.g.drag_candidate = DragCandidate{*row, press.pos.x, press.pos.y};
        // Dragging an unselected row selects it first; a selected row leaves the selection as it
        // is, so several rows can be dragged together.
        if (!call.is_selected(*row)) {
            if (press.ctrl)
                call.out.select = app::select::Toggle{*row};
            else
                call.out.select = app::select::Single{*row};
        }
        return;
    }
    const ListGeometry& g = call.geo;
    const float f = static_cast<float>(g.first_row(call.g.scroll_y));
    // The anchor is stored in content coordinates so that it stays with the rows while the list
    // scrolls under the pointer.
    call.g.marquee = Marquee{press.pos.x + call.g.scroll_x, press.pos.y - g.y0 + f * g.h, press.ctrl};
    call.g.marquee_time = call.ptr.time;
}

// The distance is measured from the original press. A drag begun by moving therefore passes it in
// the same frame, while one begun by holding waits here for the pointer to move. The candidate is
// reset once used, so the request goes out once.
void drag_out(ListCall& call) {
    if (!call.g.drag_candidate) return;
    if (!call.ptr.any_down) {
        call.g.drag_candidate.reset();
        return;
    }
    const DragCandidate& c = *call.g.drag_candidate;
    if (call.ptr.pos && distance(*call.ptr.pos, {c.x, c.y}) >= kDragDistance) {
        call.out.drag_out = c.row;
        call.g.drag_candidate.reset();
    }
}

void marquee(ListCall& call) {
    if (!call.g.marquee) return;
    const ListGeometry& g = call.geo;
    if (!call.ptr.primary_down) {
        call.g.marquee.reset();
        call.out.select = app::select::MarqueeEnd{};
        return;
    }
    if (!call.ptr.pos) return;
    const Vec2 p = *call.ptr.pos;
    // 30 rows a second, by the time since the band's last frame (at most 0.1 s).
    const double dt = std::clamp(call.ptr.time - call.g.marquee_time, 0.0, 0.1);
    call.g.marquee_time = call.ptr.time;
    // At the limit of 0.1 s with rows of 18 this is 54 points, or three rows; the limit stops a
    // late frame from making a long jump.
    const float step = static_cast<float>(dt) * g.h * 30;
    if (p.y < g.y0) call.g.scroll_y = std::max(0.0f, call.g.scroll_y - step);
    if (p.y > g.y1) call.g.scroll_y = std::min(g.max_scroll_y(), call.g.scroll_y + step);
    // A pointer resting outside the rows sends no new input, so the next frame must be asked for
    // to keep the scrolling going.
    if (p.y < g.y0 || p.y > g.y1) call.ctx().request_repaint();
    const Marquee& m = *call.g.marquee;
    const float px = p.x + call.g.scroll_x, py = p.y - g.y0 + call.g.scroll_y;
    const float left = std::min(m.x, px), right = std::max(m.x, px);
    const float top = std::min(m.y, py), bottom = std::max(m.y, py);
    app::select::Marquee action{{}, m.keep};
    const float span_left = call.g.scroll_x + g.x0, span_right = call.g.scroll_x + g.c;
    // A band wholly beside the columns picks no rows. The check on n also keeps n - 1 below from
    // wrapping when the list is empty.
    if (right >= span_left && left <= span_right && g.n > 0) {
        const auto from = static_cast<std::size_t>(std::floor(std::max(0.0f, top) / g.h));
        const auto to = std::min(static_cast<std::size_t>(std::floor(std::max(0.0f, bottom) / g.h)), g.n - 1);
        // With rows of 18, a band from 30 to 80 picks rows 1 to 4. A band wholly below the last
        // row has from greater than to and adds nothing.
        for (std::size_t r = from; r <= to; ++r) action.rows.push_back(r);
    }
    // The full set of rows is sent in every frame of the band, even when empty, so rows the band
    // has left drop out of the action.
    call.out.select = std::move(action);
    // Painted back in screen coordinates.
    const float f = static_cast<float>(g.first_row(call.g.scroll_y));
    const Rect band{{left - call.g.scroll_x, top + g.y0 - f * g.h},
                    {right - call.g.scroll_x, bottom + g.y0 - f * g.h}};
    Painter paint = call.ui.painter().clipped(mirror(Rect{{g.x0, g.y0}, {g.x1, g.y1}}));
    fill(paint, band, colour(TR::ListMarquee));
    const Rgba8 edge = colour(TR::ListMarqueeBorder);
    // The far edges are drawn one point in, so the border lies within the filled band.
    hline(paint, band.min.x, band.max.x - 1, band.min.y, edge);
    hline(paint, band.min.x, band.max.x - 1, band.max.y - 1, edge);
    vline(paint, band.min.x, band.min.y, band.max.y - 1, edge);
    vline(paint, band.max.x - 1, band.min.y, band.max.y - 1, edge);
}

// Follows the primary press that began in the rows area until it is a click or a drag.
void follow_press(ListCall& call) {
    const Response& resp = call.rows_response;
    const PointerFrame& p = call.ptr;
    // The modifiers are saved with the press, so letting go of Ctrl or Shift before the button
    // does not change what the click does.
    if (p.press && call.geo.in_rows(*p.press) && resp.hovered)
        call.g.row_press = RowPress{*p.press, p.time, p.press_mods.command(), false, p.press_mods};
    if (!call.g.row_press) return;
    RowPress& press = *call.g.row_press;
    const bool moved = p.pos && distance(*p.pos, press.pos) >= kDragDistance;
    if (!press.dragging && p.primary_down && (moved || p.time - press.time >= kDragHold)) {
        // Set before drag_start so that it runs once per press, and so that the release no longer
        // counts as a click.
        press.dragging = true;
        drag_start(call, press);
    }
    // A button found up without a release in this frame drops the press and makes no click.
    if (!p.primary_down) {
        if (!press.dragging && p.released) click(call, press.pos, press.mods);
        call.g.row_press.reset();
    }
}

}  // namespace

// call.out.select holds one action, so a later step replaces an earlier one: a band in progress,
// which runs last, has the final word.
void rows_mouse(ListCall& call) {
    const Response& resp = call.rows_response;
    follow_press(call);
    if (resp.double_clicked && call.ptr.press && call.ptr.press->x <= call.geo.c)
        if (auto row = row_at(call, *call.ptr.press)) call.out.double_clicked = row;
    if (resp.secondary_clicked() && call.ptr.pos && call.geo.in_rows(*call.ptr.pos))
        secondary(call, *call.ptr.pos);
    drag_out(call);
    marquee(call);
}

}  // namespace kzo::window::list_detail
