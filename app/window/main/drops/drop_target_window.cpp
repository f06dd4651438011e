#include "app/window/main/drops/drop_target_window.hpp"

#include <cmath>
#include <limits>

#include "app/window/base/window_namespace.hpp"
#include "app/window/main/main_window.hpp"
#include "i18n/translate.hpp"
#include "ui/kit/kit_image.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {

namespace {

using TR = theme::Role;
constexpr std::string_view kIcon = "bytes://kzo/app/kzo-48.png";

struct Actions {
    bool show_main = false;
    std::optional<Vec2> menu, moved;
};

Vec2 start_position(const WindowModel& door, Context& ctx) {
    if (const auto& pos = door.settings()->drop_target_pos) {
        return {static_cast<float>(pos->first), static_cast<float>(pos->second)};
    }
    if (const ViewportInfo* info = ctx.info(Context::root()); info && info->outer) {
        return {info->outer->max.x - 90, info->outer->min.y + 90};
    }
    return {200, 200};
}

std::int32_t saturated(float v) {
    if (std::isnan(v)) return 0;
    const double r = std::round(static_cast<double>(v));
    return static_cast<std::int32_t>(std::clamp(r, double{std::numeric_limits<std::int32_t>::min()},
                                                double{std::numeric_limits<std::int32_t>::max()}));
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
    resp.hover_text(i18n::translate("Drag links here to download them"));
    auto& node = ctx.access().node(id);
    node.role = Role::Button;
    node.label = std::string(kDropTargetTitle);
    node.bounds = r;
    const ViewportInfo* info = ctx.info(ui.viewport());
    const auto& ptr = ui.input().pointer();
    if (resp.down_on && ptr.moved())
        ctx.command(ui.viewport(), WindowCommand{WindowCommand::StartMove, false, {}, {}});
    if (resp.double_clicked) out.show_main = true;
    if (resp.secondary_clicked() && info && info->inner && ptr.pos) out.menu = *ptr.pos + info->inner->min;
    if (info && info->outer) {
        const Vec2 at = info->outer->min;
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

void show_drop_target(WindowModel& door, MainWindow& window, Ui& root) {
    auto& slot = window.layout.drop_window;
    if (!door.settings()->drop_target) {
        slot.reset();
        return;
    }
    Context& ctx = root.ctx();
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
    // One by one: two links dropped here are two single-link intakes, not the link grabber.
    for (const auto& item : dropped) handle_dropped_items(door, window.layout.imports, {item});
    // The Show command's part of the window: the frame shows it at its next start.
    if (out.show_main) window.frame.show_wanted = true;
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
