/*
 * Draws one dialog body per pass, either straight into the area below the caption height when its
 * design size fits, or in a scrolled pane. The pane reads its offsets from memory, draws the body,
 * lets focus, wheel and bars move them, then clamps and stores them for the next pass. Zoom keys
 * and Ctrl wheel turns are taken from the input before the body runs. Around this, the window's
 * accessible node is labelled first, and the lit item is published last, once the body's widgets
 * have had their turn.
 */
#include "ui/host/dialog_host.hpp"

#include <algorithm>
#include <cmath>
#include <utility>
#include <variant>

#include "ui/kit/interface_size.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/scroll_bars.hpp"
#include "ui/kit/snapped.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::ui {

namespace {

struct Bars {
    bool vertical = false;
    bool horizontal = false;
};

// Rounding noise in a design size never brings up a bar: the overflow must exceed one device pixel.
bool overflows(float content, float available, float ppp) {
    // At 1.5 pixels per point, 0.9 pt too much is 1.35, rounds to 1 and shows no bar; 1 pt is 1.5,
    // rounds to 2 and does.
    return std::round((content - available) * ppp) > 1;
}

// Each bar can force the other. Content of 400x300 in 400x290 at scale 1 needs the vertical bar,
// which leaves 383 across, so the horizontal one comes too. Content of 420x295 in 400x300 needs
// only the horizontal bar at first, which leaves 283 down, so the last test adds the vertical one.
Bars bars_needed(Vec2 content, Vec2 available, float ppp) {
    Bars b;
    b.vertical = overflows(content.y, available.y, ppp);
    b.horizontal = overflows(content.x, available.x - (b.vertical ? kDialogBar : 0), ppp);
    // The horizontal bar takes its height from the body.
    if (!b.vertical && b.horizontal) b.vertical = overflows(content.y, available.y - kDialogBar, ppp);
    return b;
}

// The scrolled pane of one pass: what is visible, how far it may scroll, where it stands.
struct Pane {
    Rect area;  // the body area, bars included
    Rect visible;
    // 0 on an axis where the content fits.
    Vec2 max_offset;
    // May leave 0 ... max_offset while a pass moves it; scrolled_body clamps it before it is
    // stored.
    Vec2 offset;
    Bars bars;
    bool rtl = false;
};

// The content's top-left corner for the offsets; right to left, a horizontal offset of 0 shows its right end.
Vec2 origin_for(const Pane& p, Vec2 content, Vec2 offset) {
    // With a view from 17 to 317 and content 400 wide, offset 0 right to left gives x = -83, so
    // the content ends at 317; the largest offset, 100, gives x = 17 and shows its left end.
    const float x = p.rtl ? p.visible.max.x - content.x + offset.x : p.visible.min.x - offset.x;
    return {std::round(x), std::round(p.visible.min.y - offset.y)};
}

Pane pane_for(Context& ctx, const DialogRequest& req, Rect area, Bars bars) {
    Pane p;
    p.area = area;
    p.bars = bars;
    p.rtl = ui_is_rtl();
    const float left_inset = bars.vertical && p.rtl ? kDialogBar : 0;
    const float right_inset = bars.vertical && !p.rtl ? kDialogBar : 0;
    p.visible = {{area.min.x + left_inset, area.min.y},
                 {area.max.x - right_inset, area.max.y - (bars.horizontal ? kDialogBar : 0)}};
    const Vec2 size = p.visible.size();
    p.max_offset = {std::max(req.content_size.x - size.x, 0.0f), std::max(req.content_size.y - size.y, 0.0f)};
    // The stored offsets may come from a pass with another window or content size, so they are
    // clamped to the present range; with nothing stored the pane starts at 0.
    const Vec2* stored = ctx.memory().get<Vec2>(req.base.with("pane"));
    const Vec2 at = stored != nullptr ? *stored : Vec2{};
    p.offset = {std::clamp(at.x, 0.0f, p.max_offset.x), std::clamp(at.y, 0.0f, p.max_offset.y)};
    return p;
}

// Acts only when the focus differs from the one last seen. Losing the focus is recorded as well,
// so the same widget gaining it again counts as a change and is brought into view again.
void follow_focus(Context& ctx, const DialogRequest& req, Pane& p) {
    const Id key = req.base.with("pane-focus");
    const Id* seen = ctx.memory().get<Id>(key);
    const std::optional<Id> focused = ctx.focused();
    if (focused.value_or(Id{}) == (seen != nullptr ? *seen : Id{})) return;
    ctx.memory().put(key, focused.value_or(Id{}));
    if (!focused) return;
    if (auto r = ctx.last_rect(*focused)) p.offset = p.offset + scroll_into_view_delta(*r, p.visible, p.rtl);
}

bool contains_with_edges(Rect r, Vec2 v) {
    return v.x >= r.min.x && v.x <= r.max.x && v.y >= r.min.y && v.y <= r.max.y;
}

void follow_wheel(Ui& area, Pane& p) {
    Context& ctx = area.ctx();
    // With a horizontal bar alone the wheel is left untouched.
    if (!p.bars.vertical) return;
    const std::optional<Vec2> pointer = area.input().pointer().pos;
    if (!pointer || !contains_with_edges(p.visible, *pointer)) return;
    // An inner list or text area that took the wheel in this pass keeps it.
    if (wheel_taken_pass(ctx) == ctx.viewport_pass(area.viewport())) return;
    // A page is counted in whole wheel lines: 0.0625 is 1/16, matching kDialogLine. A view 400 pt
    // high gives 25, and one under 16 pt still gives 1. Change the two together.
    const float page = std::max(std::floor(p.visible.height() * 0.0625f), 1.0f);
    p.offset.y += take_wheel_delta(area, kDialogLine, page) * kDialogLine;
}

void draw_bars(Ui& area, const DialogRequest& req, Pane& p) {
    const Rect& v = p.visible;
    // The bar's left edge must agree with the inset pane_for left for it: the area's own left side
    // right to left, the view's right side otherwise.
    const float bx = p.rtl ? p.area.min.x : v.max.x;
    if (p.bars.vertical) {
        draw_scroll_bars(area, req.base.with("pane-v"), {{bx, v.min.y}, {bx + kDialogBar, v.max.y}}, true,
                         req.content_size.y, v.height(), kDialogLine, p.offset.y);
    }
    if (p.bars.horizontal) {
        draw_scroll_bars(area, req.base.with("pane-h"), {{v.min.x, v.max.y}, {v.max.x, p.area.max.y}}, false,
                         req.content_size.x, v.width(), kDialogLine, p.offset.x);
    }
    // Both bars end where the view ends, which leaves a square that neither of them paints.
    if (p.bars.vertical && p.bars.horizontal) {
        Painter painter = area.painter();
        fill_rect_snapped(painter, {{bx, v.max.y}, {bx + kDialogBar, p.area.max.y}},
                          theme::theme_colour(theme::Role::ScrollCorner));
    }
}

void scrolled_body(Ui& area, const DialogRequest& req, Bars bars, const DialogBodyFn& body) {
    Context& ctx = area.ctx();
    Pane p = pane_for(ctx, req, area.max_rect(), bars);
    const Vec2 origin = origin_for(p, req.content_size, p.offset);
    Ui content = area.child(Rect::from_size(origin, req.content_size), p.visible);
    // Ids from where the content stands unscrolled: focus, caret and undo survive scrolling.
    content.set_id_origin(origin_for(p, req.content_size, {}));
    // The body comes before the two follow steps: a focus it moves is noticed in the same pass,
    // and its inner lists get the first claim on the wheel.
    body(content, req.content_size.x, origin);
    follow_focus(ctx, req, p);
    follow_wheel(area, p);
    // Set only after the body, which keeps the outer span of request.width; the bars mirror within
    // the real area, whose width can differ.
    MirrorScope inner(p.area.min.x, p.area.max.x);
    draw_bars(area, req, p);
    p.offset = {std::clamp(p.offset.x, 0.0f, p.max_offset.x), std::clamp(p.offset.y, 0.0f, p.max_offset.y)};
    // The body was drawn at the old offsets: one more pass shows the new ones.
    if (origin_for(p, req.content_size, p.offset) != origin) ctx.request_repaint();
    ctx.memory().put(req.base.with("pane"), p.offset);
}

// `step` must be one of kZoomSteps, as nearest_zoom_step gives; a value not in the table would
// yield the table's size, one past the last index.
std::uint16_t step_index(std::uint16_t step) {
    const auto* at = std::find(kZoomSteps.begin(), kZoomSteps.end(), step);
    return static_cast<std::uint16_t>(at - kZoomSteps.begin());
}

void zoom_to(Context& ctx, std::uint16_t target) {
    // Compares steps, not raw zoom, so a zoom that already snaps to the target is left exactly as
    // it is.
    if (target != nearest_zoom_step(ctx.zoom())) set_zoom_step(ctx, target);
}

}  // namespace

ViewportId dialog_window_id(std::string_view name) {
    return Id::from(name).non_zero();
}

Id dialog_base(std::string_view name) {
    return Id::of("dialog-pos", name);
}

DialogRequest dialog_request(std::string title, Vec2 content_size) {
    DialogRequest r;
    r.title = std::move(title);
    r.fill = theme::theme_colour(theme::Role::Window);
    r.width = content_size.x;
    r.content_size = content_size;
    return r;
}

bool run_dialog_host(Ui& ui, const DialogRequest& request, const DialogBodyFn& body) {
    const Rect panel = ui.max_rect();
    MirrorScope outer(panel.min.x, panel.min.x + request.width);
    Ui area = ui.child({{panel.min.x, panel.min.y + request.caption_height}, panel.max});
    // Taken ahead of the body, so a Ctrl wheel turn changes the size without also scrolling a list
    // or the pane.
    keyboard_zoom(ui.ctx());
    wheel_zoom(ui.ctx());
    // The room is measured below the reserved caption height, so a taller caption can bring up a
    // bar.
    const Bars bars = bars_needed(request.content_size, area.max_rect().size(), area.painter().ppp());
    if (!bars.vertical && !bars.horizontal) {
        body(area, request.content_size.x, area.max_rect().min);
    } else {
        scrolled_body(area, request, bars, body);
    }
    return false;
}

bool run_dialog_viewport_content(Ui& ui, const DialogRequest& request, const DialogBodyFn& body) {
    Context& ctx = ui.ctx();
    label_window_node(ui, request.title);
    const bool close_requested = viewport_close_requested(ctx);
    Ui panel = ui.child(ui.max_rect());
    Painter painter = panel.painter();
    fill_rect_snapped(painter, panel.max_rect(), request.fill);
    const bool closed = run_dialog_host(panel, request, body);
    // Must follow the body: a "keys-with" entry counts only in the pass that wrote it, and its
    // item needs an accessible node by then.
    publish_active_descendant(ctx);
    // The body ran in this pass all the same; its result is dropped.
    return close_requested || closed;
}

void label_window_node(Ui& ui, std::string_view title) {
    if (title.empty()) return;
    AccessNode& node = ui.ctx().access().node(ui.viewport());
    node.role = Role::Window;
    node.enabled = true;
    node.label = std::string(title);
}

bool viewport_close_requested(Context& ctx) {
    const ViewportInfo* info = ctx.info(ctx.current_viewport());
    return info != nullptr && info->close_requested;
}

void publish_active_descendant(Context& ctx) {
    const ViewportId vp = ctx.current_viewport();
    // Both entries are taken up front, even when the menu's item wins, so an unused one does not
    // wait for a later pass.
    const std::optional<Id> lit = ctx.memory().take<Id>(Id::of("menu-lit-item", vp));
    const std::optional<KeysWith> keys = ctx.memory().take<KeysWith>(Id::of("keys-with", vp));
    std::optional<Id> target = lit;
    if (!target && keys && keys->pass == ctx.viewport_pass(vp) &&
        ctx.access().find(vp, keys->item) != nullptr)
        target = keys->item;
    if (!target) return;
    const std::optional<Id> focused = ctx.focused();
    // The focused widget carries the mark if it has a node in this window; otherwise the window's
    // own node does, the one label_window_node fills. That node can be absent too, hence the
    // second lookup.
    const Id holder = focused && ctx.access().find(vp, *focused) != nullptr ? *focused : vp;
    if (ctx.access().find(vp, holder) != nullptr) ctx.access().node(holder).active_descendant = *target;
}

std::uint16_t next_zoom_step(float zoom, bool up) {
    // Snapping comes first, so the result is the neighbour of the nearest step, not simply the
    // next value beyond `zoom`.
    const std::uint16_t i = step_index(nearest_zoom_step(zoom));
    if (up) return kZoomSteps[std::min<std::size_t>(i + 1, kZoomSteps.size() - 1)];
    return kZoomSteps[i == 0 ? 0 : i - 1];
}

void keyboard_zoom(Context& ctx) {
    FrameInput& in = ctx.input();
    const Modifiers ctrl{.ctrl = true};
    const Modifiers ctrl_shift{.ctrl = true, .shift = true};
    if (in.consume_key(ctrl, Key::Num0) > 0) {
        // Added with + rather than joined with ||, which would stop at the first match and leave
        // the other combinations in the input for the body. Several presses in one pass still make
        // a single step.
        zoom_to(ctx, 100);
    } else if (in.consume_key(ctrl, Key::Plus) + in.consume_key(ctrl_shift, Key::Plus) +
                   in.consume_key(ctrl, Key::Equals) + in.consume_key(ctrl_shift, Key::Equals) >
               0) {
        zoom_to(ctx, next_zoom_step(ctx.zoom(), true));
    } else if (in.consume_key(ctrl, Key::Minus) > 0) {
        zoom_to(ctx, next_zoom_step(ctx.zoom(), false));
    }
}

void wheel_zoom(Context& ctx) {
    const auto turns = ctx.input().take_if([](const Event& e) {
        const auto* w = std::get_if<Event::Wheel>(&e.what);
        // Turns with no vertical part stay in the input, even with Ctrl held.
        return w != nullptr && w->mods.ctrl && w->delta.y != 0;
    });
    for (const Event& e : turns)
        zoom_to(ctx, next_zoom_step(ctx.zoom(), std::get<Event::Wheel>(e.what).delta.y > 0));
}

Vec2 scroll_into_view_delta(Rect w, Rect v, bool rtl) {
    auto along = [](float lo, float hi, float vlo, float vhi) {
        if (lo < vlo) return (lo - vlo) - kDialogFocusMargin;
        // For a view of 0 ... 100, a widget at 110 ... 130 scrolls by 34, its overhang plus the
        // margin. One at 90 ... 300 would need 204 but stops at 90, where its start meets the
        // view's start. The result can overshoot the scroll range; the caller clamps.
        if (hi > vhi) return std::min((hi - vhi) + kDialogFocusMargin, lo - vlo);
        return 0.0f;
    };
    const float dx = along(w.min.x, w.max.x, v.min.x, v.max.x);
    // Right to left a growing offset moves the content to the right, so the same movement needs
    // the opposite sign.
    return {rtl ? -dx : dx, along(w.min.y, w.max.y, v.min.y, v.max.y)};
}

HostedWindow note_dialog_window(Context& ctx, std::string_view name, DialogRequest& request) {
    const HostedWindow w{dialog_window_id(name), dialog_base(name)};
    request.base = w.base;
    // Written again on each call while the window exists, so a window created anew replaces the
    // old handle.
    if (const ViewportInfo* info = ctx.info(w.id); info != nullptr && info->native.window != 0)
        ctx.memory().put(w.base.with("hwnd"), info->native);
    return w;
}

}  // namespace kzo::ui
