/*
 * Shows the levels of an open menu, each in its own popup window, and turns pointer moves and
 * clicks into menu state. A level is measured, placed and drawn row by row; a row that wants its
 * submenu shown leaves a request, and the level function then calls itself once for the second
 * level. Lit entries, the open submenu and its rectangle live in the toolkit memory under the
 * menu's id, so they carry over to the next pass. Picks and keys are only handed to the owner's
 * run, which decides when the menu ends.
 */
#include "ui/menu/menu_level.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "ui/host/native_bidi.hpp"
#include "ui/host/system_dialogs.hpp"
#include "ui/kit/access_keys.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/snapped.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/kit/widget_ops.hpp"
#include "ui/menu/menu_labels.hpp"
#include "ui/menu/popup_menu.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::ui::menu {

namespace {

using TR = theme::Role;

Rgba8 colour(TR r) {
    return theme::theme_colour(r);
}

// Row height, separator height and edge padding in points. row_under and popup_window_frame both
// step through the entries with these: an item, a separator and an item take 3 to 25, 25 to 34 and
// 34 to 56.
constexpr float kRow = 22, kSep = 9, kPad = 3;

struct RowPaint {
    const MenuEntry& e;
    std::size_t row;
    float top;
    bool hot;
};

// Lives for one drawing of one window and refers to that call's arguments, so changes to a reach
// show_menu_level. The pointer and sub_rect are in this window's points, and sub_rect is filled
// only for the top level.
struct FrameState {
    Ui& ui;
    LevelArgs& a;
    Rect area;
    std::optional<Vec2> pointer;
    bool moved = false;
    bool released = false;
    std::optional<std::size_t> pointer_row;
    std::optional<Rect> sub_rect;  // in this window
};

bool primary_released(const FrameInput& in) {
    for (const auto& ev : in.arrived()) {
        if (const auto* b = std::get_if<Event::ButtonE>(&ev.what))
            if (!b->pressed && b->button == Button::Primary) return true;
    }
    return false;
}

// Separators and the 6-point side margins belong to no row. The bounds are inclusive, so a point
// on the edge shared by two rows goes to the upper one.
std::optional<std::size_t> row_under(std::span<const MenuEntry> entries, Rect area, std::optional<Vec2> p) {
    if (!p) return std::nullopt;
    float top = area.min.y + kPad;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].kind == EntryKind::Separator) {
            top += kSep;
            continue;
        }
        if (p->x >= area.min.x + 6 && p->x <= area.max.x - 6 && p->y >= top && p->y <= top + kRow) return i;
        top += kRow;
    }
    return std::nullopt;
}

// x1 names the last column filled, hence the 1 taken off in the mirror and added in the fill. With
// the axis at 200, 9 to 190 turns into 190 to 9, and both fill 9 to 191.
void paint_hline(Painter& p, float x0, float x1, float y, Rgba8 c) {
    if (const auto axis = mirror_axis()) {
        x0 = *axis - 1 - x0;
        x1 = *axis - 1 - x1;
    }
    fill_rect_snapped(p, {{std::min(x0, x1), y}, {std::max(x0, x1) + 1, y + 1}}, c);
}

void paint_radio_dot(Painter& p, Vec2 at, Rgba8 c) {
    static constexpr int kCoverage[4][4] = {
        {84, 202, 215, 84}, {215, 255, 255, 202}, {202, 255, 255, 215}, {84, 215, 202, 84}};
    const float px = 1 / p.ppp();
    // The corner is rounded to a whole device pixel, so each cell of the table covers exactly one
    // pixel at any scale.
    const Vec2 o{std::round(at.x * p.ppp()) * px, std::round(at.y * p.ppp()) * px};
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            const float alpha = std::clamp(std::round((kCoverage[y][x] - 44) / 211.0f * 255), 0.0f, 255.0f);
            const Vec2 at_px{o.x + x * px, o.y + y * px};
            p.rect_crisp({at_px, {at_px.x + px, at_px.y + px}}, c.scaled(alpha / 255));
        }
    }
}

void paint_glyphs(Painter& p, const MenuEntry& e, Rect area, float top, Rgba8 glyph) {
    const float l = area.min.x, r = area.max.x;
    const bool rtl = mirror_axis().has_value();
    if (e.kind == EntryKind::Action && e.checked) {
        // Right to left, the check mark moves to the other side but keeps its shape; the submenu
        // arrow below is really flipped, as it must point the way the submenu opens.
        const float x0 = rtl ? r - 20.5f : l + 12.5f, x1 = rtl ? r - 17.5f : l + 15.5f,
                    x2 = rtl ? r - 12.5f : l + 20.5f;
        const Vec2 pts[] = {{x0, top + 11.5f}, {x1, top + 14.5f}, {x2, top + 8.5f}};
        p.polyline(pts, {1.3f, glyph});
    }
    if (e.kind == EntryKind::Radio && e.checked) paint_radio_dot(p, {rtl ? r - 18 : l + 15, top + 9}, glyph);
    if (e.kind == EntryKind::Submenu) {
        auto mx = [&](float x) { return rtl ? *mirror_axis() - x : x; };
        const Vec2 pts[] = {
            {mx(r - 20.5f), top + 7.5f}, {mx(r - 16.5f), top + 11.5f}, {mx(r - 20.5f), top + 15.5f}};
        p.polyline(pts, {1.2f, glyph});
    }
}

struct Caption {
    AccessKeyText split;
    std::optional<std::string> key;  // translated shortcut
};

// The label is translated first. The hint in the caption is cut only when the owner supplies a
// shortcut of its own, so the keys don't appear twice. Submenus are not asked about, since their
// action is just 0.
Caption caption_of(const MenuEntry& e, const MenuHooks& hooks) {
    Caption c{parse_access_key(tr_ctx("menu", e.label)), std::nullopt};
    if ((e.kind == EntryKind::Action || e.kind == EntryKind::Radio) && hooks.shortcut) {
        if (auto k = hooks.shortcut(e.action)) {
            c.split.plain = strip_shortcut_hint(c.split.plain);
            c.key = tr_key(*k);
        }
    }
    return c;
}

FontId row_font(const MenuEntry& e, const MenuHooks& hooks) {
    // Compared with the source label, not the translation, so it holds in every language.
    if (e.kind == EntryKind::Submenu && e.label == "&Font") return font_caption_font();
    if (e.kind != EntryKind::Submenu && hooks.font)
        if (auto f = hooks.font(e.action)) return *f;
    return menu_font();
}

void describe_row(Context& ctx, const FrameState& s, const Response& r, const MenuEntry& e, std::size_t row,
                  const Caption& cap, Id parent) {
    AccessNode& n = ctx.access().node(r.id);
    n.parent = parent;
    n.bounds = r.rect;
    n.enabled = e.enabled;
    n.label = cap.key ? cap.split.plain + " " + *cap.key : cap.split.plain;
    n.role = e.kind == EntryKind::Radio                 ? Role::MenuItemRadio
             : e.kind == EntryKind::Action && e.checked ? Role::MenuItemCheckBox
                                                        : Role::MenuItem;
    // An unchecked action is reported as a plain item without a checked state, because an entry
    // does not tell whether it could be checked. A radio entry reports its state either way.
    if (e.kind == EntryKind::Radio || (e.kind == EntryKind::Action && e.checked)) n.checked = e.checked;
    if (e.kind == EntryKind::Submenu) {
        n.has_popup = true;
        n.expanded = s.a.open_sub == std::optional<std::size_t>(row);
    }
}

// The whole state is read and put back, so the other level's lit entry survives.
void store_lit(Context& ctx, const FrameState& s, std::size_t row) {
    const Id kb = s.a.state.with("kb");
    MenuKeyboardState st = ctx.memory().get_or<MenuKeyboardState>(kb);
    (s.a.depth == 0 ? st.top_lit : st.sub_lit) = row;
    ctx.memory().put(kb, st);
}

void close_sub(Context& ctx, FrameState& s, std::size_t row) {
    ctx.memory().remove(s.a.state);
    ctx.memory().remove(s.a.state.with("leave-since").with(row));
    ctx.memory().remove(s.a.state.with("anchor"));
    ctx.memory().remove(s.a.state.with("sub-rect"));
    // Withdraws a request already made by a submenu row further up in this pass.
    s.a.sub_request.reset();
}

// Leaving the open submenu's row for an item row: the safe triangle keeps it open for 0.35 s.
void leave_towards_item(Context& ctx, FrameState& s, std::size_t row, bool over) {
    // The wait is kept per item row, so going on to another row starts a new one.
    const Id since_key = s.a.state.with("leave-since").with(row);
    const bool sub_open = ctx.memory().get<std::size_t>(s.a.state) != nullptr;
    if (!sub_open || !over) {
        ctx.memory().remove(since_key);
        return;
    }
    const double now = s.ui.input().time();
    // get_or keeps the given value when there is none, so the first pass over the row sets the
    // start time.
    const double since = ctx.memory().get_or<double>(since_key, now);
    const auto* anchor = ctx.memory().get<Vec2>(s.a.state.with("anchor"));
    const bool inside = anchor && s.sub_rect && in_submenu_triangle(*anchor, *s.pointer, *s.sub_rect);
    // Both must hold: outside the triangle the submenu closes at once, inside it after 0.35 s. The
    // repaint every 60 ms lets the time run out even when the pointer rests.
    if (now - since < 0.35 && inside) {
        ctx.handle().request_repaint_after(std::chrono::milliseconds(60));
        return;
    }
    close_sub(ctx, s, row);
}

void hover_top_level(Context& ctx, FrameState& s, const MenuEntry& e, std::size_t row, float top, bool over) {
    if (e.kind == EntryKind::Submenu) {
        // With an entry lit by the keyboard, a resting pointer must not open the submenu beneath
        // it; it has to move first.
        if (over && e.enabled && !(s.a.lit && !s.moved)) {
            ctx.memory().put(s.a.state, row);
            s.a.open_sub = row;
        }
        // The last pointer position on the submenu's row becomes the tip of the triangle.
        if (over) ctx.memory().put(s.a.state.with("anchor"), *s.pointer);
        // Asked for again in each pass while the submenu is open, because show_menu_level draws
        // the second level only on request. The row's top is passed relative to the window.
        if (s.a.open_sub == std::optional<std::size_t>(row) || (e.enabled && over && !s.a.lit))
            s.a.sub_request = std::pair{row, top - s.area.min.y};
        return;
    }
    leave_towards_item(ctx, s, row, over);
}

// Acts on a click in an enabled row: a submenu is opened, any other entry is stored in picked,
// which popup_menu turns into the outcome after the levels are drawn.
void activate_row(Context& ctx, FrameState& s, const Response& r, const MenuEntry& e, std::size_t row,
                  float top) {
    if (!e.enabled) return;
    if (e.kind == EntryKind::Submenu) {
        if (s.a.depth != 0) return;
        if (r.clicked() || r.clicked_by[0]) {
            ctx.memory().put(s.a.state, row);
            s.a.open_sub = row;
            s.a.sub_request = std::pair{row, top - s.area.min.y};
            ctx.handle().request_repaint();
        }
        return;
    }
    // A click needs the press on the same row. The second case takes a bare release over the row,
    // so a menu can be used by pressing, dragging and letting go.
    if (r.clicked()) {
        *s.a.picked = e.action;
        ctx.handle().request_repaint();
    } else if (s.released && s.pointer_row == row) {
        *s.a.picked = e.action;
    }
}

void paint_caption(Ui& ui, const FrameState& s, const MenuEntry& e, const Caption& cap, float top,
                   Rgba8 text) {
    Context& ctx = ui.ctx();
    Painter p = ui.painter();
    const FontId font = row_font(e, *s.a.hooks);
    if (e.kind != EntryKind::Submenu && s.a.hooks->icon) {
        if (auto icon = s.a.hooks->icon(e.action)) {
            Rect r{{s.area.min.x + 38, top + 3}, {s.area.min.x + 54, top + 19}};
            // Mirrored first and rounded to device pixels last, so the icon's edges stay sharp on
            // either side.
            r = mirror(r);
            const float ppp = p.ppp();
            r = {{std::round(r.min.x * ppp) / ppp, std::round(r.min.y * ppp) / ppp},
                 {std::round(r.max.x * ppp) / ppp, std::round(r.max.y * ppp) / ppp}};
            (*icon)(ui, p, r, e.enabled ? text : text.scaled(0.4f));
        }
    }
    auto block = layout_text(ctx, font, cap.split.plain, text);
    float x = s.area.min.x + s.a.text_column;
    // x is the left edge of the text, so the mirror works from its right edge: axis 200, x 40 and
    // width 60 give 100.
    if (const auto axis = mirror_axis()) x = *axis - (x + block->rect.width());
    const Rect painted = paint_text_block(ctx, p, x, top + 14, block, text);
    if (cap.key) {
        const FontId kf = menu_font();
        const auto [room_l, room_r] = mirror_rect(s.area.min.x, s.area.max.x);
        // The shortcut is shortened if it is wider than the whole window; it is then set to end 23
        // points from the edge.
        const std::string shown = fit_text(ctx, kf, *cap.key, std::max(0.0f, room_r - room_l));
        auto kb = layout_text(ctx, kf, shown, colour(TR::MenuTextDisabled));
        float kx = s.area.max.x - 23 - kb->rect.width();
        if (const auto axis = mirror_axis()) kx = *axis - (kx + kb->rect.width());
        paint_text_block(ctx, p, kx, top + 14, kb, colour(TR::MenuTextDisabled));
    }
    if (cap.split.index && keyboard_cues_shown(ctx)) {
        // The span is measured with the caption's own font and from where it was really painted,
        // or the line would miss its letter.
        const auto [x0, x1] = access_letter_span(ctx, font, cap.split.plain, *cap.split.index, painted.min.x);
        fill_rect_snapped(p, {{x0, top + 16}, {x1 + 1, top + 17}}, text);
    }
}

void paint_item_row(FrameState& s, const MenuEntry& e, std::size_t row, float top, Id parent) {
    Context& ctx = s.ui.ctx();
    const Rect hit{{s.area.min.x + 6, top}, {s.area.max.x - 6, top + kRow}};
    const bool over = s.pointer_row == row;
    // The pointer takes the light over from the keyboard only when it moves. s.a.lit is not
    // changed, so this row turns hot in the next pass.
    if (over && s.moved && s.a.lit && *s.a.lit != row) store_lit(ctx, s, row);
    // While an entry is lit by the keyboard the pointer's row is not hot as well, so two rows
    // don't look chosen.
    bool hot = s.a.lit ? *s.a.lit == row : over;
    // The open submenu's row stays hot while the pointer is in the submenu or elsewhere, but not
    // while it is on another row here.
    if (s.a.open_sub == std::optional<std::size_t>(row) && (!s.pointer_row || over)) hot = true;
    Painter p = s.ui.painter();
    const Rect fill = mirror(hit);
    if (hot) {
        const float rad =
            std::clamp(std::round(theme::theme_size(theme::Size::RadiusMenuItem)), 0.0f, 255.0f);
        p.rect(fill, Radii::all(static_cast<std::uint8_t>(rad)), colour(TR::MenuHot));
    } else {
        fill_rect_snapped(p, fill, colour(TR::MenuItem));
    }
    const Rgba8 text = colour(e.enabled ? TR::MenuText : TR::MenuTextDisabled);
    const Rgba8 glyph = colour(e.enabled ? TR::MenuGlyph : TR::MenuTextDisabled);
    const Caption cap = caption_of(e, *s.a.hooks);
    // Made of name, level and row, so a row keeps its id from pass to pass and a press can be
    // matched with its release.
    const Id id = Id::of(std::string_view("menu-item"), s.a.name, s.a.depth, row);
    const Response r = s.ui.interact(fill, id, Sense{true, true, false, false});
    describe_row(ctx, s, r, e, row, cap, parent);
    activate_row(ctx, s, r, e, row, top);
    paint_caption(s.ui, s, e, cap, top, text);
    paint_glyphs(p, e, s.area, top, glyph);
    if (s.a.depth == 0) hover_top_level(ctx, s, e, row, top, over);
}

// Keys and focus of the popup go to the owner, which runs the menu logic.
void hand_input_to_owner(Ui& ui, const LevelArgs& a) {
    Context& ctx = ui.ctx();
    const ViewportInfo* info = ctx.info(ui.viewport());
    // Only ever set to true here: both levels run this in one pass, and an unfocused one must not
    // undo the other's answer.
    if (info != nullptr && info->focused) ctx.memory().put(a.state.with("window-focus"), true);
    std::vector<Key> keys;
    for (const auto& ev : ui.input().arrived()) {
        if (const auto* k = std::get_if<Event::KeyE>(&ev.what))
            if (k->pressed && !k->mods.ctrl && !k->mods.super) keys.push_back(k->key);
    }
    if (keys.empty()) return;
    // Appended to the stored list itself, since the other level may have left keys in the same
    // pass.
    auto& stored = ctx.memory().get_or<std::vector<Key>>(a.state.with("window-keys"));
    stored.insert(stored.end(), keys.begin(), keys.end());
    // The owner has already run its keys for this pass, so it needs another to see these.
    ctx.handle().request_repaint();
}

}  // namespace

void popup_window_frame(Ui& ui, LevelArgs& a) {
    Context& ctx = ui.ctx();
    if (auto title = popup_menu_title(a.mode, a.name)) ctx.access().node(ui.viewport()).label = *title;
    hand_input_to_owner(ui, a);
    const Rect area{{0, 0}, a.size};
    // Must live until the rows are painted: mirror and mirror_axis work from this window's edges
    // while it exists.
    MirrorScope mirror_scope(area.min.x, area.max.x);
    ui.painter().rect_crisp(area, colour(TR::Menu));
    const PointerState& ptr = ui.input().pointer();
    FrameState s{ui, a, area, ptr.pos, ptr.moved(), primary_released(ui.input()), {}, {}};
    s.pointer_row = row_under(a.entries, area, s.pointer);
    if (a.depth == 0 && s.pointer) {
        // The rectangle is from the last pass, as the submenu is shown after this level. It is
        // turned from screen to window points: (300, 100) with this window at (200, 80) gives
        // (100, 20).
        if (const auto* sub = ctx.memory().get<Rect>(a.state.with("sub-rect")))
            s.sub_rect = Rect{sub->min - a.window_pos + area.min, sub->max - a.window_pos + area.min};
    }
    const Id node = Id::of(std::string_view("menu-node"), a.name, a.depth);
    const Response whole = ui.interact(area, node, Sense::hover_only());
    AccessNode& n = ctx.access().node(node);
    n.role = Role::Menu;
    n.bounds = whole.rect;
    // The steps here must stay the same as in row_under, or the pointer would hit a row other than
    // the one painted.
    float top = area.min.y + kPad;
    for (std::size_t i = 0; i < a.entries.size(); ++i) {
        const MenuEntry& e = a.entries[i];
        if (e.kind == EntryKind::Separator) {
            Painter sep = ui.painter();
            paint_hline(sep, area.min.x + 9, area.max.x - 10, top + 4, colour(TR::MenuSep));
            top += kSep;
            continue;
        }
        paint_item_row(s, e, i, top, node);
        top += kRow;
    }
}

void note_drawn(Context& ctx, MenuMode mode, ViewportId owner) {
    if (mode == MenuMode::DropDown) {
        ctx.memory().put(Id::of(std::string_view("menu-drawn-in-frame")), ctx.viewport_pass(Context::root()));
        return;
    }
    host::note_menu_drawn(ctx, owner);
}

// Takes its arguments by value, so the requests and sizes set here don't reach the caller; picked
// is a pointer and does.
void show_menu_level(Context& ctx, LevelArgs a, Vec2 at, std::optional<Rect> anchor) {
    note_drawn(ctx, a.mode, a.owner);
    a.size = measure_menu(ctx, a.entries, *a.hooks);
    const auto* kb = ctx.memory().get<MenuKeyboardState>(a.state.with("kb"));
    a.lit = kb == nullptr ? std::nullopt : a.depth == 0 ? kb->top_lit : kb->sub_lit;
    const Vec2 pos = place_popup(monitor_work_area_at(ctx, at), at, a.size, anchor, ui_is_rtl());
    a.window_pos = pos;
    const Rect rect = Rect::from_size(pos, a.size);
    // Stored for later readers: the top level's triangle test in the next pass and the mirror in
    // popup_menu.
    if (a.depth == 1) ctx.memory().put(a.state.with("sub-rect"), rect);
    if (a.depth == 0) {
        const auto* sub = ctx.memory().get<std::size_t>(a.state);
        a.open_sub = sub ? std::optional<std::size_t>(*sub) : std::nullopt;
    }
    a.text_column = caption_column(a.entries, *a.hooks);
    WindowBuilder b;
    b.title = native_bidi_text(std::string(kMenuTitle) + std::to_string(a.depth));
    b.app_id = "kivodownloadmanager";
    b.position = pos;
    b.inner_size = a.size;
    b.kind = a.mode == MenuMode::DropDown ? WindowKind::DropDown : WindowKind::PopupMenu;
    b.decorated = false;
    b.taskbar = false;
    // The popup does not take the focus when it appears, so the keyboard stays with the owner.
    b.activate = false;
    b.resizable = false;
    b.owner = a.owner;
    // The rows are drawn inside this call and may set a.sub_request, so it is looked at only
    // afterwards.
    ctx.show_window(menu_window_id(a.name, a.depth), b, [&](Ui& ui) { popup_window_frame(ui, a); });
    if (!a.sub_request || a.depth != 0) return;
    const auto [row, row_top] = *a.sub_request;
    if (row >= a.entries.size() || a.entries[row].kind != EntryKind::Submenu) return;
    // The copy keeps the state id, the hooks and picked, so both levels report to the same place.
    // Depth 1 ends the recursion.
    LevelArgs sub = a;
    sub.entries = a.entries[row].children;
    sub.depth = 1;
    sub.sub_request.reset();
    sub.open_sub.reset();
    const float x = ui_is_rtl() ? rect.min.x + 6 : rect.max.x - 6;
    // The submenu overlaps its parent by 6 points. The 3 taken off equals kPad, so its first row
    // is level with the row that opened it, if place_popup leaves the height alone.
    show_menu_level(ctx, sub, {x, rect.min.y + row_top - 3}, rect);
}

}  // namespace kzo::ui::menu
