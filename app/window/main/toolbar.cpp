/*
 * Lays out and paints the main window's toolbar and turns clicks, keys and accessibility requests
 * into a command, a menu or a move of the focus. On each draw the buttons are listed afresh from
 * the door's state, given widths that suit the window, then hit-tested, described and painted one
 * by one. That pass only notes a choice; the keyboard is asked if there is none, and the choice is
 * carried out last, against the same placement. Positions are reckoned left to right throughout
 * and mirrored only where they meet the screen or the pointer. The order of the buttons matters
 * beyond their looks, since menus and the remembered keyboard position refer to them by index.
 */
#include "app/window/main/toolbar.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/core/view/list.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/main/main_menus.hpp"
#include "ui/icons/outline_icons.hpp"
#include "ui/icons/svg_icons.hpp"
#include "ui/kit/access_keys.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/snapped.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/kit/widget_ops.hpp"
#include "ui/menu/menu_labels.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {

namespace {

using K = app::CommandKind;
using TR = theme::Role;

Rgba8 colour(TR r) {
    return theme::theme_colour(r);
}

// Width of the whole row if no button's face may exceed cap. The minimum wins over the cap, and
// the arrow is added outside both. The sum never shrinks as cap grows, which the search in
// toolbar_widths relies on.
float sum_widths(std::span<const float> natural, std::span<const float> arrow, float cap) {
    float sum = 0;
    for (std::size_t i = 0; i < natural.size(); ++i) {
        sum += std::max(kToolbarMinWidth, std::min(natural[i], cap)) + arrow[i];
    }
    return sum;
}

// The three vectors run in step, one entry per button. x is the left edge before mirroring, and
// width includes the arrow part of a split button.
struct Placed {
    std::vector<ToolbarItem> items;
    std::vector<float> x, width;
};

Placed place_items(LayoutFrame& f) {
    Context& ctx = f.ui.ctx();
    Placed p{toolbar_items(f.door, ui_is_rtl()), {}, {}};
    std::vector<float> natural, arrow;
    for (const auto& it : p.items) {
        // The 12 is the padding that paint_item takes off again before fitting the caption: a text
        // 40.3 wide gives 40 + 12 = 52.
        natural.push_back(
            std::round(text_width(ctx, ui_font(TextStyle::Button), menu::tr_ctx("toolbar", it.label))) + 12);
        arrow.push_back(it.split ? kToolbarArrow : 0);
    }
    p.width = toolbar_widths(natural, arrow, f.width());
    float x = f.left;
    for (std::size_t i = 0; i < p.items.size(); ++i) {
        // Tests that checked has a value, not that it is true, so the toggle sits at the right end
        // whether on or off. With the right edge at 1000 and a width of 60 it goes to 940, unless
        // the buttons before it already reach further; then it follows them.
        if (p.items[i].checked) x = std::max(x, f.right - p.width[i]);
        p.x.push_back(x);
        x += p.width[i];
    }
    return p;
}

// Our outline drawings, or the icon set's own toolbar picture where the theme has one; the preview
// toggle shows the pane on the side it opens.
void paint_toolbar_icon(Ui& ui, Painter& p, std::string_view icon, Rect r, bool enabled) {
    // "tb-add-url" becomes "add-url"; a name without the prefix is used whole. A name with no
    // outline drawing paints nothing.
    std::string_view name = icon.substr(icon.starts_with("tb-") ? 3 : 0);
    if (name == "preview") name = "preview-pane";
    if (name == "preview-left") name = "preview-pane-left";
    if (const auto outline = outline_icon_of_name(name)) paint_outline_icon(ui, p, *outline, r, enabled);
}

enum class Decision { None, Run, Open, Focus };

// What the user asked for in this frame; index is a position in Placed and means nothing for None.
struct Choice {
    Decision what = Decision::None;
    std::size_t index = 0;
};

// w is the face alone, without the arrow part that starts at x + w. Every shape goes through rect,
// so the code below can think left to right in both directions.
void paint_item(LayoutFrame& f, const ToolbarItem& it, float x, float w, const Response& r, bool on_arrow,
                bool keys) {
    Context& ctx = f.ui.ctx();
    Painter p = f.ui.painter();
    const float tb = f.content_top + 20, b = tb + 2;
    const auto rect = [&](float x0, float x1, float y0, float y1) {
        return mirror(Rect{{x0, y0}, {x1, y1}});
    };
    const Stroke border{1, colour(TR::ToolbarHotBorder)};
    // Left out under the pointer, where the hovered face below is painted instead.
    if (it.checked.value_or(false) && !r.hovered) {
        p.rect(rect(x, x + w, b, b + 65), {}, colour(TR::ToolbarPressed));
        p.rect_stroke(rect(x, x + w, b, b + 65), {}, border);
    }
    if (it.enabled && r.hovered) {
        // The half of a split button that the pointer is not on turns faint, so the user sees
        // which of the two a click would take.
        const TR face = on_arrow ? TR::ToolbarHotFaint : r.down_on ? TR::ToolbarPressed : TR::ToolbarHot;
        p.rect(rect(x, x + w, b, b + 65), {}, colour(face));
        p.rect_stroke(rect(x, x + w, b, b + 65), {}, border);
        if (it.split) {
            const TR arrow = on_arrow && r.down_on ? TR::ToolbarPressed
                             : on_arrow            ? TR::ToolbarHot
                                                   : TR::ToolbarHotFaint;
            // Starts one pixel inside the face, so the two borders share a column.
            p.rect(rect(x + w - 1, x + w + 15, b, b + 65), {}, colour(arrow));
            p.rect_stroke(rect(x + w - 1, x + w + 15, b, b + 65), {}, border);
            fill_rect_snapped(p, rect(x + w - 1, x + w, b, b + 64), colour(TR::ToolbarHotEdge));
        }
    }
    const float cx = x + w / 2;
    paint_toolbar_icon(f.ui, p, it.icon, rect(cx - 16, cx + 16, tb + 9.5f, tb + 41.5f), it.enabled);
    const std::string_view label = menu::tr_ctx("toolbar", it.label);
    const TextStyleScope button(TextStyle::Button);
    const std::string shown = fit_text(ctx, ui_font(), label, w - 12);
    const float lw = text_width(ctx, ui_font(), shown);
    // Rounded down to keep the offset whole: a caption 41 wide in a face of 60 starts 9 in, not
    // 9.5.
    caption_at(f.ui, x + std::floor((w - lw) / 2) + (it.split ? 1 : 0), tb + 58, shown,
               colour(it.enabled ? TR::MenuText : TR::ToolbarTextDisabled));
    // The full caption appears on hover only when fit_text had to shorten it.
    hover_text_if(ctx, r, shown != label, label);
    if (it.split) {
        // The thin divider stands in for the bordered arrow part, which is painted only on an
        // enabled button under the pointer.
        if (!it.enabled || !r.hovered) {
            fill_rect_snapped(p, rect(x + w - 1, x + w, tb + 21, tb + 44), colour(TR::ToolbarSplitShadow));
            fill_rect_snapped(p, rect(x + w, x + w + 1, tb + 21, tb + 44), colour(TR::ToolbarSplitLight));
        }
        // Four rows, each one pixel shorter at both ends, make a triangle pointing down: 7, 5, 3
        // and 1 pixels wide.
        for (int row = 0; row < 4; ++row) {
            const float reach = static_cast<float>(3 - row);
            fill_rect_snapped(p, rect(x + w + 7 - reach, x + w + 8 + reach, tb + 31 + row, tb + 32 + row),
                              colour(TR::ToolbarArrow));
        }
    }
    if (keys) paint_focus_ring(ctx, p, rect(x + 3, x + w + (it.split ? 15 : 0) - 3, b + 3, b + 62), 0);
}

// Needs toolbar_index to be within the items, which draw_toolbar sees to before calling. The first
// key that matches is consumed and decides; the rest stay in the input.
std::optional<Choice> toolbar_keys(LayoutFrame& f, const Placed& p) {
    FrameInput& in = f.ui.input();
    const std::size_t k = f.state.toolbar_index;
    const ToolbarItem& it = p.items[k];
    const bool rtl = mirror_axis().has_value();
    const auto take = [&](Key key, Modifiers m = {}) { return in.consume_key(m, key) > 0; };
    // Left and Right swap in a right-to-left layout so the focus moves the way the key points. At
    // either end it stays put instead of wrapping, yet the key is still consumed.
    if (take(rtl ? Key::Right : Key::Left)) return Choice{Decision::Focus, k == 0 ? 0 : k - 1};
    if (take(rtl ? Key::Left : Key::Right))
        return Choice{Decision::Focus, std::min(k + 1, kToolbarItems - 1)};
    if (take(Key::Home)) return Choice{Decision::Focus, 0};
    if (take(Key::End)) return Choice{Decision::Focus, kToolbarItems - 1};
    // The split test comes first so that Down and F4 are not consumed on a plain button. A
    // disabled split button still opens its menu, unlike Enter and Space below, which need an
    // enabled one.
    if (it.split && (take(Key::Down, {.alt = true}) || take(Key::Down) || take(Key::F4))) {
        return Choice{Decision::Open, k};
    }
    if (it.enabled && (take(Key::Enter) || take(Key::Space))) return Choice{Decision::Run, k};
    return std::nullopt;
}

void apply(LayoutFrame& f, const Placed& p, Choice c) {
    switch (c.what) {
        case Decision::None:
            return;
        case Decision::Run:
            f.set_pending(p.items[c.index].command);
            return;
        case Decision::Open: {
            ContextTarget target;
            // Ties the menus to the order in toolbar_items: 1 is Add Torrent, 9 Start Queue and 10
            // Stop Queue. Moving a row there means changing these numbers.
            target.kind =
                c.index == 1 ? ContextTarget::Kind::TorrentButton : ContextTarget::Kind::QueueButton;
            target.starting = c.index == 9;
            // 85 is 63 below the top of the button, two pixels short of its face's lower edge, so
            // the menu touches the button.
            f.open_context_menu(target, {mirror_x(p.x[c.index]), f.content_top + 85});
            return;
        }
        case Decision::Focus:
            f.focus(FocusZone::Toolbar);
            f.state.toolbar_index = c.index;
            return;
    }
}

}  // namespace

// The row order is relied on by apply, and the number of rows must agree with kToolbarItems, which
// bounds the keyboard's moves.
std::vector<ToolbarItem> toolbar_items(const WindowModel& door, bool rtl) {
    const app::ListState& list = door.list();
    const SelectionFacts s = selection_facts(door);
    const bool main_queue = !list.queues().empty();
    // The emptiness test must come first, as front() on an empty container is undefined. Start
    // Queue and Stop Queue act on the first queue only and are never enabled together; without
    // queues both are off.
    const bool main_running = !list.queue_running.empty() && list.queue_running.front();
    const bool complete = std::ranges::any_of(
        list.items(), [](const model::Item& i) { return i.status == model::DownloadStatus::Complete; });
    using C = app::Command;
    return {
        {"Add URL", "tb-add-url", true, {}, C::plain(K::AddUrl), false},
        {"Add Torrent", "tb-add-torrent", true, {}, C::plain(K::OpenTorrentFile), true},
        {"Resume", "tb-resume", s.can_start, {}, C::plain(K::Resume), false},
        {"Stop", "tb-stop", s.any_running, {}, C::plain(K::Stop), false},
        {"Stop All", "tb-stop-all", door.anything_running(), {}, C::plain(K::StopAll), false},
        {"Delete", "tb-delete", s.any_idle, {}, C::plain(K::Remove), false},
        {"Delete Completed", "tb-delete-completed", complete, {}, C::plain(K::DeleteCompleted), false},
        {"Options", "tb-options", true, {}, C::plain(K::Options), false},
        {"Scheduler", "tb-scheduler", true, {}, C::plain(K::Scheduler), false},
        {"Start Queue", "tb-start-queue", main_queue && !main_running, {}, C::queue(K::StartQueue, 0), true},
        {"Stop Queue", "tb-stop-queue", main_queue && main_running, {}, C::queue(K::StopQueue, 0), true},
        {"Preview", rtl ? "tb-preview-left" : "tb-preview", true, door.settings()->preview_pane,
         C::plain(K::TogglePreview), false},
    };
}

// If all natural widths fit they are kept. Otherwise it finds the largest common cap that fits, so
// the widest buttons give way first: 100, 60 and 50 in a room of 180 are fitted by a cap of 70,
// provided the minimum is no more than 50.
std::vector<float> toolbar_widths(std::span<const float> natural, std::span<const float> arrow, float room) {
    float cap = std::numeric_limits<float>::infinity();
    if (sum_widths(natural, arrow, cap) > room) {
        float lo = kToolbarMinWidth, hi = kToolbarMinWidth;
        for (const float n : natural) hi = std::max(hi, n);
        // Halves the span between lo and hi thirty times; lo moves only to a cap that fits. If
        // even the minimum is too wide, lo never moves and the row runs past the room.
        for (int round = 0; round < 30; ++round) {
            const float mid = (lo + hi) / 2;
            (sum_widths(natural, arrow, mid) <= room ? lo : hi) = mid;
        }
        // Rounding down keeps the sum within the room; rounding up could push it over.
        cap = std::floor(lo);
    }
    std::vector<float> out;
    for (std::size_t i = 0; i < natural.size(); ++i) {
        // Must stay the same formula as in sum_widths, or the widths handed out would not be those
        // that were measured.
        out.push_back(std::max(kToolbarMinWidth, std::min(natural[i], cap)) + arrow[i]);
    }
    return out;
}

// The first entry issues the same command as the button's own face; the others are reached only
// through the arrow or the keys that open the menu.
MainMenu torrent_button_menu() {
    MainMenu m;
    using C = app::Command;
    m.entries = {m.item("Open &torrent file...", C::plain(K::OpenTorrentFile)),
                 m.item("Add &magnet link...", C::plain(K::AddMagnet)),
                 m.item("&RSS feeds...", C::flag(K::RssFeeds, false)), menu::MenuEntry::separator(),
                 m.item("Torrent setti&ngs...", C::plain(K::TorrentSettings))};
    return m;
}

void draw_toolbar(LayoutFrame& f) {
    Context& ctx = f.ui.ctx();
    Painter p = f.ui.painter();
    const float tb = f.content_top + 20, b = tb + 2;
    fill_rect_snapped(p, {{f.left, tb}, {f.right, tb + 1}}, colour(TR::ToolbarLine));
    fill_rect_snapped(p, {{f.left, tb + 1}, {f.right, tb + 2}}, colour(TR::ToolbarLineLight));
    fill_rect_snapped(p, {{f.left, b}, {f.right, b + 68}}, colour(TR::Window));
    const Id bar_id = Id::of("toolbar");
    const Response bar = f.ui.interact({{f.left, b}, {f.right, b + 68}}, bar_id, Sense::hover_only());
    auto& bar_node = ctx.access().node(bar_id);
    bar_node.role = Role::Group;
    bar_node.label = std::string(menu::tr_ctx("menu", "Toolbar"));
    bar_node.author_id = "toolbar";
    bar_node.bounds = bar.rect;

    // Keys belong to the toolbar only while no menu is open and no widget has the focus, so arrows
    // meant for those are not taken here.
    const bool keys = f.has_zone(FocusZone::Toolbar) && !f.menus_open() && !f.widget_has_focus();
    // The index is kept between frames, and toolbar_keys uses it unchecked.
    if (keys) f.state.toolbar_index = std::min(f.state.toolbar_index, kToolbarItems - 1);
    const Placed placed = place_items(f);
    Choice choice;
    for (std::size_t i = 0; i < placed.items.size(); ++i) {
        const ToolbarItem& it = placed.items[i];
        // w leaves the arrow out for painting, while the area that reacts below spans the full
        // width.
        const float x = placed.x[i], w = placed.width[i] - (it.split ? kToolbarArrow : 0);
        const Id id = Id::of("tb", i);
        const Response r =
            f.ui.interact(mirror(Rect{{x, b}, {x + placed.width[i], b + 68}}), id, Sense::button());
        describe_widget(ctx, r, Role::Button, menu::tr_ctx("toolbar", it.label), it.enabled, it.checked);
        auto& node = ctx.access().node(id);
        node.parent = bar_id;
        if (it.split) {
            node.has_popup = true;
            node.expanded = false;
        }
        // The pointer is mirrored back into left-to-right terms before it is compared. With x =
        // 100 and w = 60, a pointer at 165 is on the arrow and one at 150 is not.
        const auto px = r.hover_pos ? std::optional<float>(mirror_x(r.hover_pos->x)) : std::nullopt;
        const bool on_arrow = it.split && px && *px >= x + w;
        // An assistive tool can open the menu without a pointer, on a disabled split button too.
        for (const auto& e : f.ui.input().events()) {
            const auto* a = std::get_if<Event::Access>(&e.what);
            if (a && a->target == id && a->action == AccessAction::Expand && it.split)
                choice = {Decision::Open, i};
        }
        if (r.clicked()) {
            // Pressing the button by keyboard runs its command even if the pointer happens to rest
            // on the arrow.
            const bool arrow_click = it.split && !r.keyboard_activated && on_arrow;
            if (arrow_click) {
                choice = {Decision::Open, i};
            } else if (it.enabled) {
                choice = {Decision::Run, i};
            }
        }
        paint_item(f, it, x, w, r, on_arrow, keys && i == f.state.toolbar_index);
    }
    // Keys are consumed only when neither a click nor an access request has decided, so one frame
    // carries out a single choice.
    if (choice.what == Decision::None && keys) {
        if (const auto c = toolbar_keys(f, placed)) choice = *c;
    }
    // Comes after all the painting, so a focus moved by key shows its ring at the next draw.
    apply(f, placed, choice);
}

}  // namespace kzo::window
