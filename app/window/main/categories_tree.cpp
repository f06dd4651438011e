/*
 * Draws the categories pane of the main window and turns clicks, keys and drags in it into changes
 * of the layout state or the settings. In each pass tree_rows flattens the branches, categories
 * and queues into one list, and the width, the drawing and the input code work on that same list,
 * naming a row by its index. row_widgets and tree_keys only report a TreeAction; apply_tree then
 * changes the view or the open branches, so the list stays valid for the whole pass. Positions are
 * reckoned left to right and mirrored when painted or hit-tested.
 */
#include "app/window/main/categories_tree.hpp"

#include <algorithm>
#include <cmath>

#include "app/core/view/categories.hpp"
#include "app/core/view/list.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/download/category_icon.hpp"
#include "i18n/size_text.hpp"
#include "i18n/translate.hpp"
#include "model/load_at_start.hpp"
#include "ui/core/platform.hpp"
#include "ui/icons/file_icons.hpp"
#include "ui/icons/svg_icons.hpp"
#include "ui/kit/access_keys.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/scroll_bars.hpp"
#include "ui/kit/snapped.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/kit/widget_ops.hpp"
#include "ui/menu/menu_labels.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {

namespace {

using K = app::CommandKind;
using TR = theme::Role;
using VK = model::ViewFilter::Kind;
using model::Category;

constexpr float kRowHeight = 16;

Rgba8 colour(TR r) {
    return theme::theme_colour(r);
}

// A row carries both names because paint_row turns to the classic picture only when the theme icon
// could not be painted.
struct RowIcon {
    std::string_view theme, classic;
};

// The key joins the branch's kind with the category, so the same category under two branches
// stands for two different views.
void push_children(std::vector<TreeRow>& rows, const model::Settings& settings, VK kind) {
    for (const auto& c : app::categories_in_order(settings)) {
        TreeRow r;
        const CategoryIconNames icon = category_icon_names(c.kind);
        r.icon = icon.theme;
        r.classic = icon.builtin;
        r.label = app::category_display_name(settings, c);
        r.depth = 1;
        r.key = model::ViewFilter{kind, c, 0};
        rows.push_back(std::move(r));
    }
}

// Coordinates here are unmirrored. `area` is the part inside the frame where rows go, and `first`
// is a whole row index held as a float; scroll_tree has to set it before row_widgets reads it.
struct Pane {
    float x = 0, w = 0, top = 0, bottom = 0;
    Rect area;
    float first = 0;  // the first visible row
};

enum class TreeAct { None, Select, Flip, Menu, Focus };
// What the input asked for. `at` left at zero means there was no pointer position, and apply_tree
// then places the menu by the row.
struct TreeAction {
    TreeAct what = TreeAct::None;
    std::size_t row = 0;
    Vec2 at;
};

// What every settings file holds until the user drags the splitter: while it stands, the pane follows its
// widest entry; a width the user drags to is never stored as it.
const std::uint32_t kUnsetWidth = model::Settings{}.categories_width;

// The label's left edge from the row's, and the room right of the text (the focus ring's reach and the rows'
// inset).
float label_left(const TreeRow& row) {
    // Each is 5 past the icon paint_row draws: 30 + 16 + 5 for a branch, 49 + 16 + 5 for a child.
    // Move the icons and these have to follow.
    return row.depth == 0 ? 51 : 70;
}
constexpr float kRightRoom = 3 + 3;

// A queue shows the name the user gave it; the built-in ones keep their stored English names and show
// them in the interface language.
std::string_view shown_label(const TreeRow& row) {
    // A user's queue called "Finished" therefore stays as typed instead of being translated like
    // the branch. The view returned for such a queue points into the row, which has to outlive it.
    const bool named = row.depth != 0 && row.key && row.key->kind == VK::Queue &&
                       row.label != model::kMainQueueName && row.label != model::kSyncQueueName;
    return named ? std::string_view(row.label) : i18n::translate(row.label);
}

std::string count_text(std::uint64_t n) {
    return "(" + i18n::format_count(n) + ")";
}

// The width the widest entry needs, its caption and count in the interface's language and size, within
// today's width and a third of the window.
float fitted_width(Context& ctx, const std::vector<TreeRow>& rows, float window_width) {
    float need = 0;
    for (const TreeRow& row : rows) {
        float w = label_left(row) + text_width(ctx, ui_font(), shown_label(row));
        if (row.count) w += 5 + text_width(ctx, ui_font(), count_text(*row.count));
        // Rounded up to a whole point, so that a fraction of a point does not cut the widest
        // entry.
        need = std::max(need, std::ceil(w + kRightRoom));
    }
    const auto unset = static_cast<float>(kUnsetWidth);
    // In a window 900 wide the cap is 300, so a need of 340 gives 300. In a narrow window a third
    // can fall below the unset width; raising the cap to it keeps the bounds in order, which
    // std::clamp requires.
    return std::clamp(need, unset, std::max(unset, std::floor(window_width / 3)));
}

float pane_width(Context& ctx, const WindowModel& door, const std::vector<TreeRow>& rows,
                 float window_width) {
    const std::uint32_t set = door.settings()->categories_width;
    if (set == kUnsetWidth) return fitted_width(ctx, rows, window_width);
    // A window 1000 wide allows 100 to 600, so a stored 700 shows as 600. The stored value is left
    // alone, and a wider window gives the full width back.
    return std::clamp(static_cast<float>(set), 100.0f, std::max(100.0f, 0.6f * window_width));
}

}  // namespace

float categories_pane_width(Context& ctx, const WindowModel& door, float window_width) {
    // Only the branches matter here: children of a closed branch are not listed and so do not
    // count towards the widest entry. The view left at its default affects nothing but the
    // selection.
    LayoutState state;
    state.branches = door.settings()->branches;
    return pane_width(ctx, door, tree_rows(door, state), window_width);
}

namespace {

void splitter(LayoutFrame& f, const Pane& p) {
    const Response r = f.ui.interact(mirror(Rect{{p.x + p.w, p.top}, {p.x + p.w + 4, p.bottom}}),
                                     Id::of("cat-splitter"), {true, true, true, false});
    if (r.hovered || r.down_on) r.cursor(CursorIcon::ResizeHorizontal);
    const auto& ptr = f.ui.input().pointer();
    if (r.down_on && ptr.pos && ptr.moved()) {
        // Takes off the pane's offset of 6 and half the 4 pt grip, so the grip's middle follows
        // the pointer. With left at 0 and the pointer at 210 the width is 202: the pane ends at
        // 208 and the grip spans 208 to 212.
        const float w = std::round(mirror_x(ptr.pos->x) - f.left - 6 - 2);
        // The clamp has to come before the cast: a pointer dragged past the pane's left edge makes
        // w negative, and converting that to an unsigned number is undefined.
        auto width = static_cast<std::uint32_t>(std::clamp(w, 100.0f, std::max(100.0f, 0.6f * f.width())));
        // Stored unchanged, this value would make pane_width fit the entries again and the pane
        // would jump away from the pointer.
        if (width == kUnsetWidth) width += 1;
        // Each change is saved with the list: the width is kept however the drag ends.
        if (width != f.door.settings()->categories_width) {
            f.door.change_settings([&](model::Settings& s) { s.categories_width = width; });
        }
    }
}

void paint_row(LayoutFrame& f, const TreeRow& row, float top, float left, bool focused) {
    Context& ctx = f.ui.ctx();
    // row_widgets stops only at a row that starts past the bottom, so the last one may reach below
    // the area; the clip cuts it there.
    Painter p = f.ui.painter().clipped(f.ui.clip());
    const float icon_x = left + (row.depth == 0 ? 30 : 49);
    // An expander of 2 means no box, 1 an open branch with a minus, and 0 a closed one, where the
    // upright bar makes the minus a plus.
    if (row.expander != 2) {
        const Rect box = mirror(Rect{{left + 15, top + 4}, {left + 24, top + 13}});
        p.rect_stroke(box, {}, Stroke{1, colour(TR::TreeExpander)});
        const float cy = (box.min.y + box.max.y) / 2, cx = (box.min.x + box.max.x) / 2;
        fill_rect_snapped(p, {{cx - 2.5f, cy - 0.5f}, {cx + 2.5f, cy + 0.5f}}, colour(TR::TreeExpander));
        if (row.expander == 0) {
            fill_rect_snapped(p, {{cx - 0.5f, cy - 2.5f}, {cx + 0.5f, cy + 2.5f}}, colour(TR::TreeExpander));
        }
    }
    const Rect icon = mirror(Rect{{icon_x, top}, {icon_x + 16, top + 16}});
    const Rect badge = mirror(Rect{{icon_x + 7, top + 7}, {icon_x + 16, top + 16}});
    if (paint_theme_icon(f.ui, p, row.icon, icon, colour(TR::Text))) {
        // The badge is drawn after the icon because it covers the icon's lower corner, 9 of its 16
        // points each way.
        if (row.badge) paint_theme_icon(f.ui, p, "misc-emblem-ok", badge, colour(TR::Text));
    } else {
        if (auto picture = silk_icon(row.classic)) paint_silk_image(f.ui, p, *picture, icon);
        if (auto picture = silk_icon(row.classic_badge)) paint_silk_image(f.ui, p, *picture, badge);
    }
    const float lx = left + label_left(row);
    const std::string_view label = shown_label(row);
    const float lw = text_width(ctx, ui_font(), label);
    if (row.selected) {
        // The highlight hugs the label alone, not the whole row, though the whole row takes the
        // click.
        p.rect(mirror(Rect{{lx - 2, top}, {lx + lw + 1, top + 15}}), {}, colour(TR::SelectionInactive));
        if (focused)
            paint_focus_ring(ctx, p, mirror(Rect{{lx - 3, top}, {lx + lw + 3, top + kRowHeight}}), 0);
    }
    caption_at(f.ui, lx, top + 11, label, colour(TR::MenuText));
    if (row.count) {
        caption_at(f.ui, lx + lw + 5, top + 11, count_text(*row.count), colour(TR::TextMuted));
    }
}

std::string row_access_label(const TreeRow& row) {
    std::string label(shown_label(row));
    if (row.count) label += " " + count_text(*row.count);
    return label;
}

// Registers, describes and paints the rows in view, and returns at most one action. Rows scrolled
// out get neither a widget nor an access node in this pass.
TreeAction row_widgets(LayoutFrame& f, const Pane& p, const std::vector<TreeRow>& rows, Id tree_id) {
    Context& ctx = f.ui.ctx();
    TreeAction act;
    const auto first = static_cast<std::size_t>(p.first);
    for (std::size_t i = first; i < rows.size(); ++i) {
        const float top = p.area.min.y + kRowHeight * static_cast<float>(i - first);
        if (top >= p.area.max.y) break;
        // Numbered by place in the whole list, not on the screen, so scrolling leaves a row its
        // id. Opening a branch above it does change the id.
        const Id id = Id::of("tree-row", i);
        const Response r = f.ui.interact(mirror(Rect{{p.area.min.x, top}, {p.area.max.x, top + kRowHeight}}),
                                         id, Sense::button());
        auto& node = ctx.access().node(id);
        node.parent = tree_id;
        node.role = Role::TreeItem;
        node.label = row_access_label(rows[i]);
        node.bounds = r.rect;
        node.selected = rows[i].selected;
        if (rows[i].expander != 2) node.expanded = rows[i].expander == 1;
        // The area starts 2 inside the pane, so this is the pane's own left edge, from which
        // paint_row's offsets count.
        const float left = p.area.min.x - 2;
        if (r.clicked()) {
            // The pointer is brought back to unmirrored coordinates, since `left` is unmirrored
            // too.
            const float px = r.interact_pos ? mirror_x(r.interact_pos->x) : 0;
            // The box is painted from 15 to 24; the click zone is a little wider, 11 to 26, as the
            // box is small.
            const bool on_expander = rows[i].expander != 2 && px >= left + 11 && px <= left + 26;
            // A row without a key has no view to choose, so a click anywhere on it opens or closes
            // it.
            act = {on_expander || !rows[i].key ? TreeAct::Flip : TreeAct::Select, i, {}};
        }
        // The later checks override the earlier ones: a double click flips instead of selecting,
        // and a secondary click ends as the menu.
        if (r.double_clicked && rows[i].expander != 2) act = {TreeAct::Flip, i, {}};
        if (r.secondary_clicked()) act = {TreeAct::Menu, i, r.interact_pos.value_or(r.rect.min)};
        paint_row(f, rows[i], top, left, f.has_zone(FocusZone::Tree));
    }
    return act;
}

std::optional<TreeAction> tree_keys(LayoutFrame& f, const std::vector<TreeRow>& rows) {
    FrameInput& in = f.ui.input();
    // Stays at 0 when no listed row is selected, as when the chosen category's branch is closed;
    // the keys then start from the first row. Indexing rows[current] below relies on a non-empty
    // list, and tree_rows lists the four branches whether open or closed.
    std::size_t current = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].selected && rows[i].key) current = i;
    }
    // The Queues branch has no key, so the arrows step over it to the first queue or back to the
    // row above.
    const auto selectable = [&](std::size_t i) { return rows[i].key.has_value(); };
    const bool rtl = mirror_axis().has_value();
    if (in.consume_key({}, Key::Down) > 0) {
        for (std::size_t i = current + 1; i < rows.size(); ++i) {
            if (selectable(i)) return TreeAction{TreeAct::Select, i, {}};
        }
        return std::nullopt;
    }
    if (in.consume_key({}, Key::Up) > 0) {
        // The test comes before the decrement, so the unsigned index stops at 0 instead of
        // wrapping round.
        for (std::size_t i = current; i-- > 0;) {
            if (selectable(i)) return TreeAction{TreeAct::Select, i, {}};
        }
        return std::nullopt;
    }
    // Row 0 is "All Downloads", which has a key, so no search is needed as it is for End.
    if (in.consume_key({}, Key::Home) > 0) return TreeAction{TreeAct::Select, 0, {}};
    if (in.consume_key({}, Key::End) > 0) {
        // With Queues closed the last row has no key, and the search goes back to the row above
        // it.
        for (std::size_t i = rows.size(); i-- > 0;) {
            if (selectable(i)) return TreeAction{TreeAct::Select, i, {}};
        }
    }
    // In a mirrored layout the children lie to the left of their branch, so the arrow that opens
    // changes sides.
    const bool open = in.consume_key({}, rtl ? Key::Left : Key::Right) > 0;
    const bool close = !open && in.consume_key({}, rtl ? Key::Right : Key::Left) > 0;
    if ((open && rows[current].expander == 0) || (close && rows[current].expander == 1)) {
        return TreeAction{TreeAct::Flip, current, {}};
    }
    if (in.consume_key({.shift = true}, Key::F10) > 0 || in.consume_key({}, Key::ContextMenu) > 0) {
        return TreeAction{TreeAct::Menu, current, {}};
    }
    return std::nullopt;
}

void apply_tree(LayoutFrame& f, const std::vector<TreeRow>& rows, TreeAction act, const Pane& p) {
    // Also guards the index, as `act` names its row by number only.
    if (act.what == TreeAct::None || act.row >= rows.size()) return;
    const TreeRow& row = rows[act.row];
    f.focus(FocusZone::Tree);
    // The rows were drawn before the click was seen: the next pass shows the branch opened or the row chosen.
    f.ui.ctx().request_repaint();
    switch (act.what) {
        case TreeAct::Select:
            // Selecting a row without a key falls through and flips its branch instead.
            if (row.key) {
                f.state.view = *row.key;
                break;
            }
            [[fallthrough]];
        case TreeAct::Flip:
            // `branch` counts from 1, as the flags in tree_rows do, so "Unfinished", number 2,
            // flips branches[1].
            if (row.branch > 0) f.state.branches[static_cast<std::size_t>(row.branch - 1)] ^= true;
            break;
        case TreeAct::Menu: {
            // The key goes along even when empty: tree_menu reads a missing key as the Queues
            // branch.
            ContextTarget target{ContextTarget::Kind::TreeRow, std::nullopt, true, row.key};
            // The row's place on the screen, from its index less the scrolled rows: row 7 with
            // `first` at 5 lies 32 below the area's top.
            const float top = p.area.min.y + kRowHeight * (static_cast<float>(act.row) - p.first);
            const Vec2 at = act.at == Vec2{} ? Vec2{mirror_x(p.area.min.x + 24), top} : act.at;
            f.open_context_menu(target, at);
            break;
        }
        default:
            break;
    }
}

void scroll_tree(LayoutFrame& f, Pane& p, std::size_t rows) {
    Memory& mem = f.ui.ctx().memory();
    const Id key = Id::of("tree-scroll");
    // Kept in the context's memory because Pane is built afresh in each pass.
    float first = mem.get_or<float>(key, 0.0f);
    // Counts whole rows only, and at least one, so a pane lower than a row still has a page to
    // scroll by.
    const float per_page = std::max(1.0f, std::floor(p.area.height() / kRowHeight));
    const auto& ptr = f.ui.input().pointer();
    if (ptr.pos && mirror(p.area).contains(*ptr.pos)) first += take_wheel_delta(f.ui, kRowHeight, per_page);
    // With 30 rows in an area 200 high, 12 fit and `first` ends at 18. Clamping in each pass also
    // pulls the list back when closing a branch shortens it.
    first = std::clamp(std::round(first), 0.0f, std::max(0.0f, static_cast<float>(rows) - per_page));
    mem.put(key, first);
    p.first = first;
}

}  // namespace

// Draws a pane's frame, title and close button, and returns true when the button is clicked;
// hiding the pane is left to the caller. `id` is the base of the widget ids, so panes shown
// together need different ones.
bool pane_caption(LayoutFrame& f, Rect pane, std::string_view title, std::string_view id) {
    const struct { float x, w, top, bottom; } p{pane.min.x, pane.width(), pane.min.y, pane.max.y};
    Context& ctx = f.ui.ctx();
    Painter painter = f.ui.painter();
    const Rect outline = mirror(Rect{{p.x, p.top}, {p.x + p.w, p.bottom}});
    painter.rect_stroke(outline, {}, Stroke{1, colour(TR::TreeFrame)});
    fill_rect_snapped(painter, mirror(Rect{{p.x, p.top + 18}, {p.x + p.w - 1, p.top + 19}}),
                      colour(TR::TreeFrame));
    const std::string_view shown_title = i18n::translate(title);
    // The title runs from 6 inside the left edge to 21 before the right one, 2 short of the
    // button: a pane 200 wide leaves 173.
    const std::string fitted = fit_text(ctx, ui_font(), shown_title, (p.x + p.w - 21) - (p.x + 6));
    const Rect shown = caption_at(f.ui, p.x + 6, p.top + 13, fitted, colour(TR::MenuText));
    // The full title is offered on hover only when the fitted text lost some of it.
    if (fitted != shown_title) full_text_hover(f.ui, shown, std::string(id) + "-caption", shown_title);
    const Id close_id = Id::of(id, "close");
    const Response r = f.ui.interact(mirror(Rect{{p.x + p.w - 19, p.top + 2}, {p.x + p.w - 3, p.top + 17}}),
                                     close_id, Sense::button());
    describe_widget(ctx, r, Role::Button, i18n::translate("Close"), true);
    r.hover_text(i18n::translate("Close"));
    if (r.down_on || r.hovered) {
        // Rounded and clamped first, because a theme's size may lie outside what eight bits hold.
        const auto radius = static_cast<std::uint8_t>(
            std::clamp(std::round(theme::theme_size(theme::Size::RadiusPart)), 0.0f, 255.0f));
        painter.rect(r.rect, {radius}, colour(r.down_on ? TR::SubtlePressed : TR::SubtleHot));
    }
    // A letter, so a language may give its own mark; the bold face stands out of the caption's text.
    const FontId bold{scaled_text_size(theme::theme_size(theme::Size::FontUiBold)),
                      {Family::Named, "arial-bold"}};
    const std::string_view cross = i18n::translate("x");
    const auto block = layout_text(ctx, bold, cross, colour(TR::MenuText));
    // Text is painted from its left edge. Mirrored, this point becomes the right edge, so the
    // block's width is taken off again.
    const float x = p.x + p.w - 15;
    (void)paint_text_block(ctx, painter, mirror_axis() ? mirror_x(x) - block->rect.width() : x, p.top + 13,
                           block, colour(TR::MenuText));
    return r.clicked();
}

bool view_matches(const WindowModel& door, const model::ViewFilter& view, const model::Item& item) {
    return app::matches_tree_choice(door.list().queues(), view, item);
}

std::vector<TreeRow> tree_rows(const WindowModel& door, const LayoutState& state) {
    const app::ListState& list = door.list();
    // Holding the pointer keeps this one settings object alive while the rows are built from it.
    const std::shared_ptr<const model::Settings> settings = door.settings();
    std::vector<TreeRow> rows;
    // Adds a branch row and returns whether it is open. The caller adds the children straight
    // after, which is what puts them under their branch in the flat list.
    const auto branch = [&](std::string_view label, RowIcon icon, std::string_view classic_badge,
                            std::optional<model::ViewFilter> key, int flag) {
        TreeRow r;
        r.icon = icon.theme;
        r.classic = icon.classic;
        r.classic_badge = classic_badge;
        // Only the tick has a themed counterpart; the other classic badge, the page stack on
        // Queues, shows with the classic icons alone.
        r.badge = classic_badge == "tick";
        r.label = std::string(label);
        r.key = key;
        r.branch = flag;
        r.expander = state.branches[static_cast<std::size_t>(flag - 1)] ? 1 : 0;
        rows.push_back(std::move(r));
        return state.branches[static_cast<std::size_t>(flag - 1)];
    };
    if (branch("All Downloads", {"cat-all", "folder"}, "", model::ViewFilter{VK::All, {}, 0}, 1)) {
        push_children(rows, *settings, VK::Cat);
    }
    if (branch("Unfinished", {"cat-unfinished", "folder_go"}, "", model::ViewFilter{VK::Unfinished, {}, 0},
               2)) {
        push_children(rows, *settings, VK::Unfinished);
    }
    if (branch("Finished", {"cat-finished", "folder"}, "tick", model::ViewFilter{VK::Finished, {}, 0}, 3)) {
        push_children(rows, *settings, VK::Finished);
    }
    if (branch("Queues", {"cat-queues", "folder"}, "page_white_stack", std::nullopt, 4)) {
        for (std::size_t i = 0; i < list.queues().size(); ++i) {
            TreeRow r;
            r.icon = "cat-queues";
            r.classic = "page_white_stack";
            r.label = list.queues()[i].name;
            r.depth = 1;
            r.badge = list.queues()[i].sync;
            if (r.badge) r.classic_badge = "tick";
            // The key holds the queue's place in the list, not its name, so it is meaningful only
            // while the queues keep their order.
            r.key = model::ViewFilter{VK::Queue, {}, i};
            rows.push_back(std::move(r));
        }
    }
    // Runs after the rows are complete. Each branch with a key goes through the whole item list,
    // so the cost grows with the number of downloads.
    for (auto& r : rows) {
        if (r.depth == 0 && r.key) {
            const auto n = static_cast<std::uint64_t>(std::ranges::count_if(
                list.items(), [&](const model::Item& item) { return view_matches(door, *r.key, item); }));
            // Zero leaves the count empty, so an empty branch shows no "(0)" and needs no width
            // for it.
            if (n > 0) r.count = n;
        }
        r.selected = r.key ? *r.key == state.view : false;
    }
    return rows;
}

// Runs the pane for one pass and returns the width it takes, or 0 when it is hidden or was closed
// just now.
float draw_categories_tree(LayoutFrame& f, float pane_top) {
    // Reset before the early return, so a hidden pane reports no rows. Later it gets the full
    // list's size, rows scrolled out included.
    f.state.tree_row_widgets = 0;
    if (!f.state.show_categories) return 0;
    Pane p;
    p.x = f.left + 6;
    const std::vector<TreeRow> rows = tree_rows(f.door, f.state);
    f.state.tree_row_widgets = rows.size();
    p.w = pane_width(f.ui.ctx(), f.door, rows, f.width());
    p.top = pane_top;
    p.bottom = f.bottom - 27;
    splitter(f, p);
    if (pane_caption(f, {{p.x, p.top}, {p.x + p.w, p.bottom}}, "Categories", "categories")) {
        f.state.show_categories = false;
        f.focus(FocusZone::List);
        // Leaves before the rows are registered, so the closing click cannot reach the tree as
        // well.
        return 0;
    }
    p.area = {{p.x + 2, p.top + 19}, {p.x + p.w - 3, p.bottom - 4}};
    Painter painter = f.ui.painter();
    painter.rect(mirror(p.area), {}, colour(TR::Tree));
    // Has to run before row_widgets, which starts at p.first.
    scroll_tree(f, p, rows.size());
    const Id tree_id = Id::of("categories");
    auto& node = f.ui.ctx().access().node(tree_id);
    node.role = Role::Tree;
    node.label = std::string(i18n::translate("Categories"));
    node.author_id = "categories";
    node.bounds = mirror(p.area);
    Ui rows_ui = f.ui.child(mirror(p.area));
    LayoutFrame inner{f.door, f.state, rows_ui, f.left, f.right, f.top, f.bottom, f.content_top};
    // The blank under the rows first: a later widget lies above, and the rows take their own clicks.
    const Response blank = rows_ui.interact(mirror(p.area), Id::of("tree-blank"), {true, true, false, false});
    TreeAction act = row_widgets(inner, p, rows, tree_id);
    // A secondary click under the rows opens the selected row's menu at the pointer; with no
    // selected row in the list, nothing happens.
    if (blank.secondary_clicked() && act.what == TreeAct::None) {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (rows[i].selected) act = {TreeAct::Menu, i, blank.interact_pos.value_or(blank.rect.min)};
        }
    }
    // The keys are left alone while a menu is open or a widget holds the focus, since tree_keys
    // consumes what it reads.
    const bool keys = f.has_zone(FocusZone::Tree) && !f.menus_open() && !f.widget_has_focus();
    // A pointer action comes first; the keys are then not consumed in this pass.
    if (act.what == TreeAct::None && keys) {
        if (const auto k = tree_keys(f, rows)) act = *k;
    }
    apply_tree(f, rows, act, p);
    return p.w;
}

MainMenu tree_menu(const WindowModel& door, const ContextTarget& target) {
    const app::ListState& list = door.list();
    MainMenu m;
    using C = app::Command;
    const auto& key = target.tree_key;
    // A missing key means the Queues branch itself: `real` is then false and only "Create new
    // queue" stays enabled.
    if (!key || key->kind == VK::Queue) {
        const std::size_t i = key ? static_cast<std::size_t>(key->queue) : 0;
        const bool real = key.has_value() && i < list.queues().size();
        // The size is checked separately, as queue_running may be shorter than the list of queues.
        const bool running = real && i < list.queue_running.size() && list.queue_running[i];
        // The queues at places 0 and 1 cannot be deleted: their entry is disabled and carries no
        // command. Any other has to be stopped first.
        m.entries = {m.item("Start now", C::queue(K::StartQueue, i), real && !running),
                     m.item("Stop", C::queue(K::StopQueue, i), real && running),
                     menu::MenuEntry::separator(),
                     m.item("Edit queue", C::queue(K::EditQueue, i), real),
                     m.item("Schedule", C::queue(K::ScheduleQueue, i), real),
                     menu::MenuEntry::separator(),
                     m.item("Delete", real && i >= 2 ? C::queue(K::DeleteQueue, i) : C::plain(K::None),
                            real && i >= 2 && !running),
                     menu::MenuEntry::separator(),
                     m.item("Create new queue", C::plain(K::NewQueue))};
        return m;
    }
    const auto cat = key->category;
    const bool deletable = cat && cat->kind != Category::General && cat->kind != Category::Torrents;
    // The default only fills the command's argument: without a category, the entries that use it
    // are disabled.
    const model::CategoryKind which = cat.value_or(model::CategoryKind{});
    m.entries = {m.item("Browse", C::category(K::Browse, which), cat.has_value()),
                 m.item("Properties", C::category(K::CategoryProps, which), cat.has_value()),
                 menu::MenuEntry::separator(), m.item("Add category", C::plain(K::AddCategory)),
                 m.item("Delete", C::category(K::DeleteCategory, which), deletable)};
    return m;
}

}  // namespace kzo::window
