/*
 * Lays out and runs the preview pane for one frame: it works out the pane's width, handles the
 * splitter, draws the caption and then the body for the current selection. Geometry is kept in
 * unmirrored coordinates and goes through mirror only where it is drawn or hit-tested. Scroll
 * position, content height and the shown item live in the frame's PreviewState. The content height
 * is known only after drawing, so scrolling and the scroll bar work with the one from the previous
 * frame.
 */
#include "app/window/main/preview/preview_host.hpp"

#include <algorithm>
#include <cmath>

#include "app/core/view/list.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/main/preview/preview_views.hpp"
#include "ui/core/platform.hpp"
#include "ui/icons/file_icons.hpp"
#include "ui/icons/svg_icons.hpp"
#include "ui/kit/access_keys.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/scroll_bars.hpp"
#include "ui/menu/menu_labels.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {

namespace {

// max_width is the limit for a dragged width, not the width in use, which is right - left.
struct PaneGeometry {
    float left = 0, right = 0, top = 0, bottom = 0, max_width = 0;
};

// With a frame width of 1000 and an offset of 200, room is 789 and largest 549: a stored 400 is
// used as it is, a stored 600 is cut to 549 and then to 473, the 0.6 share. The max with 180 keeps
// the clamp's bounds in order in a narrow window, where the share can still bring the pane below
// 180.
PaneGeometry pane_geometry(const LayoutFrame& f, float top, float list_left_offset) {
    const float room = f.width() - 7 - list_left_offset - 4;
    const float largest = std::max(room - 240, 180.0f);
    const float w =
        std::min(std::clamp(static_cast<float>(f.door.settings()->preview_width), 180.0f, largest),
                 std::floor(0.6f * room));
    const float right = f.right - 7;
    return {right - w, right, top, f.bottom - 27, largest};
}

void splitter(LayoutFrame& f, const PaneGeometry& g) {
    const Response r = f.ui.interact(mirror(Rect{{g.left - 4, g.top}, {g.left, g.bottom}}),
                                     Id::of("preview-splitter"), {true, true, true, false});
    if (r.hovered || r.down_on) r.cursor(CursorIcon::ResizeHorizontal);
    const auto& ptr = f.ui.input().pointer();
    if (r.down_on && ptr.pos && ptr.moved()) {
        // The pointer is mirrored back to match g. The 2 is half the 4-point strip: with the right
        // edge at 990 and a width of 400 the strip's middle is at 588, and 990 - 588 - 2 gives 400
        // again, so the pane doesn't jump when gripped there.
        const float w = std::clamp(std::round(g.right - mirror_x(ptr.pos->x) - 2), 180.0f, g.max_width);
        const auto width = static_cast<std::uint32_t>(w);
        // Each change is saved with the list: the width is kept however the drag ends.
        if (width != f.door.settings()->preview_width) {
            f.door.change_settings([&](model::Settings& s) { s.preview_width = width; });
        }
    }
}

void scroll_body(LayoutFrame& f, Rect body, const Response& r) {
    PreviewState& ps = f.state.preview;
    const float view = body.height();
    const float max_scroll = std::max(ps.content_height - view, 0.0f);
    if (r.hovered) ps.scroll += 15 * take_wheel_delta(f.ui, 15, std::floor(view / 15));
    // Keys are consumed only while the pane has the focus and no menu is open; otherwise they stay
    // in the input for others.
    if (f.has_zone(FocusZone::Preview) && !f.menus_open()) {
        FrameInput& in = f.ui.input();
        // A page keeps 15 points of the old view in sight, so a view of 300 moves by 285.
        const float page = std::max(view - 15, 15.0f);
        ps.scroll += 30 * static_cast<float>(in.consume_key({}, Key::Down) - in.consume_key({}, Key::Up));
        ps.scroll +=
            page * static_cast<float>(in.consume_key({}, Key::PageDown) - in.consume_key({}, Key::PageUp));
        if (in.consume_key({}, Key::Home) > 0) ps.scroll = 0;
        if (in.consume_key({}, Key::End) > 0) ps.scroll = max_scroll;
    }
    // Clamping comes after all the input and runs each frame, which also pulls the position back
    // when the content has shrunk or the pane has grown.
    ps.scroll = std::round(std::clamp(ps.scroll, 0.0f, max_scroll));
}

// The pointers lead into the model's own list, so they hold only until that list changes. Selected
// ids that are no longer in the list are left out.
std::vector<const model::Item*> selected_items(WindowModel& door) {
    const std::vector<model::Item>& items = door.list().items();
    std::vector<const model::Item*> out;
    for (const auto id : door.selection().selected) {
        const auto it = std::ranges::find(items, id, &model::Item::id);
        if (it != items.end()) out.push_back(&*it);
    }
    return out;
}

void pane_body(LayoutFrame& f, Rect body) {
    PreviewState& ps = f.state.preview;
    Painter p = f.ui.painter();
    p.rect(mirror(body), {}, theme::theme_colour(theme::Role::Tree));
    const Id id = Id::of("preview-pane");
    const Response r = f.ui.interact(mirror(body), id, {true, true, false, false});
    auto& node = f.ui.ctx().access().node(id);
    node.role = Role::Group;
    node.label = std::string(menu::tr_ctx("pane", "Preview"));
    node.bounds = r.rect;
    if (r.down_on) f.focus(FocusZone::Preview);
    if (f.has_zone(FocusZone::Preview) && keyboard_in_use(f.ui.ctx())) {
        paint_focus_ring(f.ui.ctx(), p, mirror(Rect{body.min + Vec2{1, 1}, body.max - Vec2{1, 1}}), 0);
    }
    const auto selected = selected_items(f.door);
    const std::optional<std::uint64_t> shown =
        selected.size() == 1 ? std::optional<std::uint64_t>(selected.front()->id) : std::nullopt;
    // Another single item starts at the top again. This has to come before scroll_body, which
    // would otherwise apply the old item's position. None and several selected both count as no
    // shown item, so going between them keeps the scroll.
    if (shown != ps.shown) {
        ps.shown = shown;
        ps.scroll = 0;
    }
    scroll_body(f, body, r);
    const bool bar = ps.content_height > body.height();
    const float left = body.min.x + 10, right = body.max.x - 10 - (bar ? 17 : 0),
                top = body.min.y + 10 - ps.scroll;
    Ui content = f.ui.child(mirror(body));
    LayoutFrame inner{f.door, f.state, content, f.left, f.right, f.top, f.bottom, f.content_top, f.list};
    float bottom = 0;
    if (selected.empty()) {
        bottom = show_nothing_selected(inner, body, left, right, top);
    } else if (selected.size() > 1) {
        bottom = show_several_selected(inner, left, right, top, selected);
    } else {
        bottom = show_download_preview(inner, left, right, top, *selected.front());
    }
    // Both top and bottom are shifted by the scroll, so their difference doesn't depend on it; the
    // 20 is the margin of 10 above and below.
    ps.content_height = std::ceil(bottom - top + 20);
    if (bar) {
        const Rect track{{body.max.x - 17, body.min.y}, body.max};
        float offset = ps.scroll;
        if (draw_scroll_bars(f.ui, Id::of("preview-scroll"), mirror(track), true, ps.content_height,
                             body.height(), 15, offset)) {
            // The content is already drawn at the old position by now, so the new one needs
            // another frame to show.
            ps.scroll = std::round(offset);
            f.ui.ctx().request_repaint();
        }
    }
}

}  // namespace

std::optional<float> draw_preview_host(LayoutFrame& f, float top, float list_left_offset) {
    if (!f.door.settings()->preview_pane) return std::nullopt;
    const PaneGeometry g = pane_geometry(f, top, list_left_offset);
    // A drag here changes the stored width but not g, so the pane takes its new width in the next
    // frame.
    splitter(f, g);
    if (pane_caption(f, {{g.left, g.top}, {g.right, g.bottom}}, menu::tr_ctx("pane", "Preview"), "preview")) {
        // The close button acts at once, so the list takes the room in the next frame.
        f.door.run(app::Command::plain(app::CommandKind::TogglePreview));
        return std::nullopt;
    }
    pane_body(f, {{g.left + 2, g.top + 18}, {g.right - 3, g.bottom - 4}});
    return g.left;
}

}  // namespace kzo::window
