/*
 * Shows the small floating window that takes drops, with its hover tip, and acts on what the user
 * does there. Once a frame show_drop_target creates or finds the window's state, collects the
 * drops and lets body draw and note clicks and moves in an Actions value. It reads that value
 * right after show_window, so the callback must have run by then; menus, settings and the main
 * window are touched only at that point. Position, hover and tip timing live in DropTargetWindow
 * between frames and are lost when the setting is switched off.
 */
#include "app/window/main/drops/drop_target_window.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "app/window/base/window_namespace.hpp"
#include "app/window/main/main_window.hpp"
#include "i18n/translate.hpp"
#include "ui/kit/kit_image.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {

namespace {

using TR = theme::Role;
// Used both as the image's name and as the key its bytes are looked up by, so the two uses in body
// must stay the same string.
constexpr std::string_view kIcon = "bytes://kzo/app/kzo-48.png";

// Made afresh each frame, so a request never carries over. The menu point is in screen points like
// the tip's; moved is the window's new outer corner.
struct Actions {
    bool show_main = false;
    std::optional<Vec2> menu, moved;
    std::optional<Vec2> tip;  // the pointer in screen points, once it has rested on the window
};

constexpr float kTipPad = 4, kTipBelow = 21;

// A saved position wins. Otherwise the window goes inside the main window's top right corner: with
// a right edge at 1100 and a top at 50 it starts at (1010, 140). The fixed point serves while the
// main window's place is unknown.
Vec2 start_position(const WindowModel& door, Context& ctx) {
    if (const auto& pos = door.settings()->drop_target_pos) {
        return {static_cast<float>(pos->first), static_cast<float>(pos->second)};
    }
    if (const ViewportInfo* info = ctx.info(Context::root()); info && info->outer) {
        return {info->outer->max.x - 90, info->outer->min.y + 90};
    }
    return {200, 200};
}

// Converting a float outside the int32 range is undefined, so the value is clamped first, and in
// double, which holds both limits exactly where float would round the upper one up. NaN is caught
// before that because clamp would let it through. 1e12 becomes 2147483647.
std::int32_t saturated(float v) {
    if (std::isnan(v)) return 0;
    const double r = std::round(static_cast<double>(v));
    return static_cast<std::int32_t>(std::clamp(r, double{std::numeric_limits<std::int32_t>::min()},
                                                double{std::numeric_limits<std::int32_t>::max()}));
}

// The tip shows after the pointer has rested on the window for the toolkit's tooltip delay.
void rest_tip(Context& ctx, const Response& resp, DropTargetWindow& w, const ViewportInfo* info,
              Actions& out) {
    const auto& ptr = ctx.input().pointer();
    // Leaving the window clears both the timer and the hidden mark, so coming back starts a full
    // new delay.
    if (!resp.hovered || !ptr.pos) {
        w.rest_since.reset();
        w.tip_hidden = false;
        return;
    }
    if (ptr.any_pressed || resp.down_on) w.tip_hidden = true;
    if (w.tip_hidden) return;
    const double now = ctx.input().time();
    if (!w.rest_since) w.rest_since = now;
    // A pointer at rest sends no events, so the frame that shows the tip has to be asked for. If
    // the delay were 0.5 s and the pointer had rested 0.2 s, the repaint would come in 0.3 s. A
    // remainder below a nanosecond would be cut to a wait of zero, so it counts as elapsed.
    const double left = kTooltipDelay - (now - *w.rest_since);
    if (left > 1e-9) {
        ctx.request_repaint_after(
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(left)));
        return;
    }
    // The pointer is relative to the window's inner area; adding that area's screen origin gives
    // the screen point show_tip needs.
    if (info && info->inner) out.tip = *ptr.pos + info->inner->min;
}

// A window of its own below the pointer, kept on the screen's work area, as a tooltip would be.
void show_tip(Context& ctx, Vec2 pointer, const ViewportInfo* target) {
    const std::string_view text = i18n::translate("Drag links here to download them");
    const Vec2 size{text_width(ctx, ui_font(), text) + 2 * kTipPad, 15 + kTipPad};
    Vec2 at{pointer.x, pointer.y + kTipBelow};
    if (target && target->work_area) {
        const Rect work = *target->work_area;
        // With no room below, the tip flips above the pointer. It is 19 high, so for a pointer at
        // y 1070 and a work area ending at 1080, the top at 1091 would not fit and becomes 1070 -
        // 19 - 2 = 1049.
        if (at.y + size.y > work.max.y) at.y = pointer.y - size.y - 2;
        // The left edge is applied last, so a tip wider than the work area still shows the start
        // of its text.
        at.x = std::max(std::min(at.x, work.max.x - size.x), work.min.x);
        at.y = std::max(at.y, work.min.y);
    }
    WindowBuilder b;
    b.title = std::string(kDropTargetTitle);
    b.app_id = "kivodownloadmanager";
    b.position = at;
    b.inner_size = size;
    b.kind = WindowKind::PopupMenu;
    b.decorated = false;
    b.taskbar = false;
    b.activate = false;
    b.resizable = false;
    b.always_on_top = true;
    b.file_drop = false;
    ctx.show_window(drop_target_tip_id(), b, [&](Ui& ui) {
        const Rect r = ui.max_rect();
        Painter p = ui.painter();
        // The toolkit's own tooltip look, so that this tip reads as every other one.
        const Rgba8 ink = Rgba8::opaque(0, 0, 0);
        p.rect_crisp(r, Rgba8::opaque(255, 255, 225));
        p.rect_stroke(r, {}, Stroke{1, ink}, StrokeKind::Inside);
        caption_at(ui, r.min.x + kTipPad, r.min.y + kTipPad / 2 + 11, text, ink);
        // The text is painted by hand, so its accessibility node has to be filled by hand too.
        auto& node = ui.ctx().access().node(Id::of(ui.viewport(), "drop-target-tip"));
        node.role = Role::Label;
        node.label = std::string(text);
        node.bounds = r;
    });
}

void body(Ui& ui, DropTargetWindow& w, Actions& out) {
    Context& ctx = ui.ctx();
    const Rect r = ui.max_rect();
    Painter p = ui.painter();
    p.rect(r, {}, theme::theme_colour(w.hover ? TR::HighlightHot : TR::Window));
    p.rect_stroke(r, {}, Stroke{1, theme::theme_colour(w.hover ? TR::Accent : TR::DropTargetEdge)});
    const Vec2 c{(r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2};
    paint_image(ui, {{c.x - 20, c.y - 20}, {c.x + 20, c.y + 20}}, kIcon, named_picture_bytes(kIcon));
    const Id id = Id::of(ui.viewport(), "drop-target");
    const Response resp = ui.interact(r, id, {true, true, true, false});
    auto& node = ctx.access().node(id);
    node.role = Role::Button;
    node.label = std::string(kDropTargetTitle);
    node.bounds = r;
    const ViewportInfo* info = ctx.info(ui.viewport());
    const auto& ptr = ui.input().pointer();
    // The move starts only once the held pointer has moved, which leaves a still press free to
    // become a click or double click.
    if (resp.down_on && ptr.moved())
        ctx.command(ui.viewport(), WindowCommand{WindowCommand::StartMove, false, {}, {}});
    if (resp.double_clicked) out.show_main = true;
    rest_tip(ctx, resp, w, info, out);
    if (resp.secondary_clicked() && info && info->inner && ptr.pos) out.menu = *ptr.pos + info->inner->min;
    if (info && info->outer) {
        const Vec2 at = info->outer->min;
        // Differences of up to half a point are ignored, so rounding in the reported position does
        // not write the settings again. Storing the new corner at once makes each move count a
        // single time.
        if (std::hypot(at.x - w.position.x, at.y - w.position.y) > 0.5f) {
            w.position = at;
            out.moved = at;
        }
    }
}

}  // namespace

ViewportId drop_target_window_id() {
    return Id::from("drop-target");
}

ViewportId drop_target_tip_id() {
    return Id::from("drop-target-tip");
}

void show_drop_target(WindowModel& door, MainWindow& window, Ui& root) {
    auto& slot = window.layout.drop_window;
    if (!door.settings()->drop_target) {
        slot.reset();
        return;
    }
    Context& ctx = root.ctx();
    // The start position is worked out only when the state is created; later frames keep the
    // position body last saw.
    if (!slot) slot.emplace().position = start_position(door, ctx);
    DropTargetWindow& w = *slot;
    const auto dropped = register_drop_target(w.slot, w.hover, ctx, drop_target_window_id());
    WindowBuilder b;
    b.title = std::string(kDropTargetTitle);
    b.app_id = "kivodownloadmanager";
    b.position = w.position;
    b.inner_size = Vec2{56, 56};
    b.kind = WindowKind::Utility;
    b.decorated = false;
    b.taskbar = false;
    b.resizable = false;
    b.always_on_top = true;
    b.file_drop = false;  // the drop target of our own takes the drops
    Actions out;
    ctx.show_window(drop_target_window_id(), b, [&](Ui& ui) { body(ui, w, out); });
    // Not shown this frame: the toolkit closes the tip's window.
    if (out.tip) show_tip(ctx, *out.tip, ctx.info(drop_target_window_id()));
    // One by one: two links dropped here are two single-link intakes, not the link grabber.
    for (const auto& item : dropped) handle_dropped_items(door, window.layout.imports, {item});
    // The Show command's part of the window: the frame shows it at its next start.
    if (out.show_main) window.frame.show_wanted = true;
    // The click is in screen points while the menu is placed relative to the main window: a click
    // at (1500, 300) with the main window's inner corner at (1000, 100) gives (500, 200). The
    // epoch is raised before it is stored, so each opening carries a new number.
    if (out.menu) {
        ++window.layout.context_menu_epoch;
        const ViewportInfo* main = ctx.info(Context::root());
        const Vec2 origin = main && main->inner ? main->inner->min : Vec2{};
        window.layout.context_menu = ContextMenuState{{ContextTarget::Kind::DropTarget, {}, true, {}},
                                                      *out.menu - origin,
                                                      window.layout.context_menu_epoch};
    }
    if (out.moved) {
        door.change_settings([&](model::Settings& s) {
            s.drop_target_pos = model::ScreenPoint{saturated(out.moved->x), saturated(out.moved->y)};
        });
    }
}

}  // namespace kzo::window
