/*
 * Works out how large a window may be on its monitor and where it has to stand to lie inside the
 * work area, and turns presses on a frameless window's rim into resize commands. plan_window_fit
 * is plain arithmetic on the rectangles it is given; fit_window_to_monitor reads them from the
 * context, calls it and sends the outcome as window commands. Nothing is remembered between calls.
 */
#include "app/window/frames/window_fitting.hpp"

#include <algorithm>
#include <cmath>

#include "app/window/base/window_namespace.hpp"
#include "ui/core/platform.hpp"
#include "ui/menu/menu_labels.hpp"

namespace kzo::window {

namespace {

constexpr float kEdge = 4;     // pt
constexpr float kCorner = 12;  // pt

float distance(Vec2 a, Vec2 b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

Vec2 centre_of(const Rect& r) {
    return {(r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2};
}

// The target inner size before the minimum: the preferred size held within the room, or the current one.
Vec2 target_size(Vec2 inner, Vec2 max, std::optional<Vec2> preferred) {
    if (!preferred) return {std::min(inner.x, max.x), std::min(inner.y, max.y)};
    // Both tests below read the preferred size, not the widened one, so room added for one bar
    // does not call for the other. With 400 x 600 preferred and 500 x 480 allowed, the height is
    // cut, the width grows to 417 and the result is 417 x 480.
    Vec2 want = *preferred;
    // A cut side needs a scroll bar across the other one.
    if (std::min(preferred->y, max.y) < preferred->y) want.x += 17;
    if (std::min(preferred->x, max.x) < preferred->x) want.y += 17;
    return {std::min(want.x, max.x), std::min(want.y, max.y)};
}

}  // namespace

std::optional<Vec2> window_room_at(Context& ctx, Vec2 at) {
    const std::optional<Rect> work = menu::monitor_work_area_at(ctx, at);
    if (!work) return std::nullopt;
    return Vec2{work->width() - 16, work->height() - 40};
}

WindowFit plan_window_fit(const ViewportInfo& info, Rect work, Vec2 minimum, std::optional<Vec2> preferred) {
    WindowFit fit;
    if (info.maximized || !info.inner || !info.outer) return fit;
    const Vec2 room{work.width() - 16, work.height() - 40};
    // The floor of 120 keeps the upper limit positive on a tiny work area; `room` itself has no
    // floor and can be smaller.
    const Vec2 max{std::max(room.x, 120.0f), std::max(room.y, 120.0f)};
    const Vec2 inner{info.inner->width(), info.inner->height()};
    Vec2 size = target_size(inner, max, preferred);
    // The minimum gives way to the room: 1100 asked on a work area 1024 wide becomes 1008.
    size.x = std::max(size.x, std::min(minimum.x, room.x));
    size.y = std::max(size.y, std::min(minimum.y, room.y));
    if (distance(size, inner) > 0.5f) fit.inner_size = size;
    const Rect& outer = *info.outer;
    // The frame takes the outer size less the inner one, and the resize is taken to leave that
    // alone: 816 outside and 800 inside, fitted to 700, gives 716.
    const Vec2 outer_size{outer.width() - inner.x + size.x, outer.height() - inner.y + size.y};
    // The far edge is pulled in first and the near edge has the last word. With work from 0 to
    // 1000, a window 300 wide at 800 moves to 700, and one 1100 wide goes to 0, its left edge
    // still in view.
    const Vec2 at{std::max(std::min(outer.min.x, work.max.x - outer_size.x), work.min.x),
                  std::max(std::min(outer.min.y, work.max.y - outer_size.y), work.min.y)};
    if (distance(at, outer.min) > 0.5f) fit.position = at;
    return fit;
}

bool fit_window_to_monitor(Context& ctx, Vec2 minimum, std::optional<Vec2> preferred) {
    const ViewportInfo* info = ctx.info(ctx.current_viewport());
    if (info == nullptr || !info->outer || !info->inner) return false;
    const std::optional<Rect> work = menu::monitor_work_area_at(ctx, centre_of(*info->outer));
    if (!work) return false;
    const WindowFit fit = plan_window_fit(*info, *work, minimum, preferred);
    // The size goes first, as the position was worked out for a window that already has it.
    if (fit.inner_size) {
        WindowCommand size;
        size.kind = WindowCommand::InnerSize;
        size.value = *fit.inner_size;
        ctx.command(ctx.current_viewport(), size);
    }
    if (fit.position) {
        WindowCommand move;
        move.kind = WindowCommand::OuterPosition;
        move.value = *fit.position;
        ctx.command(ctx.current_viewport(), move);
    }
    // True also when the window already fitted and no command was sent.
    return true;
}

void window_resize_borders(Ui& ui, Rect area) {
    Context& ctx = ui.ctx();
    const ViewportInfo* info = ctx.info(ui.viewport());
    if (info != nullptr && info->maximized) return;
    struct Edge {
        Vec2 direction;
        Rect rect;
        CursorIcon cursor;
    };
    // Each corner is an L of two bands, 12 along one side and 4 deep. With the area starting at 0,
    // a press at (2, 10) falls in the left edge and a corner band and resizes by {-1, -1}; at (2,
    // 20) only the left edge is hit, giving {-1, 0}.
    const Vec2 a = area.min, b = area.max;
    // The corners come last: where they overlap the edges the last registered wins.
    const Edge bands[] = {
        {{-1, 0}, {a, {a.x + kEdge, b.y}}, CursorIcon::ResizeHorizontal},
        {{1, 0}, {{b.x - kEdge, a.y}, b}, CursorIcon::ResizeHorizontal},
        {{0, -1}, {a, {b.x, a.y + kEdge}}, CursorIcon::ResizeVertical},
        {{0, 1}, {{a.x, b.y - kEdge}, b}, CursorIcon::ResizeVertical},
        {{-1, -1}, {a, {a.x + kCorner, a.y + kEdge}}, CursorIcon::ResizeNwSe},
        {{-1, -1}, {a, {a.x + kEdge, a.y + kCorner}}, CursorIcon::ResizeNwSe},
        {{1, 1}, {{b.x - kCorner, b.y - kEdge}, b}, CursorIcon::ResizeNwSe},
        {{1, 1}, {{b.x - kEdge, b.y - kCorner}, b}, CursorIcon::ResizeNwSe},
        {{1, -1}, {{b.x - kCorner, a.y}, {b.x, a.y + kEdge}}, CursorIcon::ResizeNeSw},
        {{1, -1}, {{b.x - kEdge, a.y}, {b.x, a.y + kCorner}}, CursorIcon::ResizeNeSw},
        {{-1, 1}, {{a.x, b.y - kEdge}, {a.x + kCorner, b.y}}, CursorIcon::ResizeNeSw},
        {{-1, 1}, {{a.x, b.y - kCorner}, {a.x + kEdge, b.y}}, CursorIcon::ResizeNeSw},
    };
    // Registered every pass, after the content, so the bands win the hit test at the window's edges.
    const auto& pointer = ui.input().pointer();
    for (const Edge& band : bands) {
        const Id id = Id::of("window-border", static_cast<int>(&band - bands));
        const Response r = ui.interact(band.rect, id, Sense{true, true, false, false});
        r.cursor(band.cursor);
        // Overlapping bands can all contain the press origin; down_on narrows it to the band that
        // won the hit test.
        const bool pressed_here = pointer.any_pressed && pointer.press_origin &&
                                  band.rect.contains(*pointer.press_origin) && r.down_on;
        if (!pressed_here) continue;
        WindowCommand resize;
        resize.kind = WindowCommand::StartResize;
        resize.value = band.direction;
        ctx.command(ui.viewport(), resize);
    }
}

}  // namespace kzo::window
