/*
 * Copies an open menu into the owner window's accessibility tree in one pass. publish_menu_mirror
 * makes an area node, hangs the top level from it and hangs the open submenu from the row that
 * opened it. Both levels go through mirror_level, which hands back the ids of the lit row and the
 * opening row. Screen rectangles are first shifted by the owner's origin, so the nodes' bounds are
 * in window coordinates.
 */
#include "ui/menu/menu_mirror.hpp"

#include <string>

#include "ui/kit/access_keys.hpp"
#include "ui/menu/menu_labels.hpp"

namespace kzo::ui::menu {

namespace {

struct LevelNodes {
    std::optional<Id> lit, open_sub;
};

// A shortcut found by the hook replaces the hint written in the label; without one the label keeps
// its own hint. Submenu entries are not asked for a shortcut.
std::string mirror_label(const MenuEntry& e, const MenuHooks& hooks) {
    std::string plain = parse_access_key(tr_ctx("menu", e.label)).plain;
    if (e.kind != EntryKind::Submenu && hooks.shortcut) {
        if (auto key = hooks.shortcut(e.action)) return strip_shortcut_hint(plain) + " " + tr_key(*key);
    }
    return plain;
}

// Row tops must step as measure_menu counts heights: 3 points of padding, 22 for a row, 9 for a
// separator. With Action, Separator, Action the rows start 3 and 34 points below the level's top.
LevelNodes mirror_level(Context& ctx, const MirrorArgs& a, Id parent, std::size_t level, Rect rect,
                        std::span<const MenuEntry> entries, std::optional<std::size_t> lit,
                        std::optional<std::size_t> open_sub) {
    const Id level_id = Id::of(std::string_view("menu-mirror-node"), a.name, level);
    AccessNode& ln = ctx.access().node(level_id);
    ln.parent = parent;
    ln.role = Role::Menu;
    ln.bounds = rect;
    LevelNodes out;
    float top = rect.min.y + 3;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const MenuEntry& e = entries[i];
        if (e.kind == EntryKind::Separator) {
            top += 9;
            continue;
        }
        const Id id = Id::of(std::string_view("menu-mirror-item"), a.name, level, i);
        AccessNode& n = ctx.access().node(id);
        n.parent = level_id;
        n.bounds = {{rect.min.x + 6, top}, {rect.max.x - 6, top + 22}};
        n.label = mirror_label(e, *a.hooks);
        n.enabled = e.enabled;
        n.role = e.kind == EntryKind::Radio                 ? Role::MenuItemRadio
                 : e.kind == EntryKind::Action && e.checked ? Role::MenuItemCheckBox
                                                            : Role::MenuItem;
        // An unchecked Action stays a plain menu item with no checked state, while a Radio reports
        // both states.
        if (e.kind == EntryKind::Radio || (e.kind == EntryKind::Action && e.checked)) n.checked = e.checked;
        if (e.kind == EntryKind::Submenu) {
            n.has_popup = true;
            n.expanded = open_sub == std::optional<std::size_t>(i);
        }
        if (lit == std::optional<std::size_t>(i)) out.lit = id;
        if (open_sub == std::optional<std::size_t>(i)) out.open_sub = id;
        top += 22;
    }
    return out;
}

Rect to_window(Rect r, Vec2 origin) {
    return {r.min - origin, r.max - origin};
}

}  // namespace

void publish_menu_mirror(Context& ctx, const MirrorArgs& a) {
    // The mirror's own area, a child of the owner window over the top level: the levels hang from it.
    const Rect top_rect = to_window(a.top_rect, a.origin);
    const Id area = Id::of(std::string_view("menu-mirror"), a.name);
    AccessNode& an = ctx.access().node(area);
    an.parent = Id{};
    an.bounds = top_rect;
    const LevelNodes top = mirror_level(ctx, a, area, 0, top_rect, a.entries, a.kb.top_lit, a.open_sub);
    std::optional<Id> lit = top.lit;
    // The range test must come before the subscript, as the index may be stale against this pass's
    // entries.
    if (a.open_sub && *a.open_sub < a.entries.size() && a.entries[*a.open_sub].kind == EntryKind::Submenu &&
        a.sub_rect && top.open_sub) {
        const LevelNodes sub = mirror_level(ctx, a, *top.open_sub, 1, to_window(*a.sub_rect, a.origin),
                                            a.entries[*a.open_sub].children, a.kb.sub_lit, std::nullopt);
        // A lit submenu row wins over the top-level row that opened it.
        if (a.kb.sub_lit && sub.lit) lit = sub.lit;
    }
    if (lit) ctx.memory().put(Id::of("menu-lit-item", ctx.current_viewport()), *lit);
}

}  // namespace kzo::ui::menu
