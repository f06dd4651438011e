/*
 * Lays out one frame of the main window and turns its input into commands. Keys are read before
 * the menu bar is drawn, so a menu opened by a key shows in the same frame; the toolbar, tree,
 * preview, list and status strip follow, then the context menu and the shortcuts. Menu picks and
 * shortcuts fill one pending command, which is run near the end, before the tree's choices go back
 * to the settings. LayoutFrame carries the shared state and edges from step to step, and
 * content_top must be settled first because the steps measure from it. File dialog answers and
 * dropped items are handled by a separate entry point.
 */
#include "app/window/main/main_window_layout.hpp"

#include <algorithm>

#include "app/core/view/commands.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/torrent/add_torrent_window.hpp"
#include "app/window/main/categories_tree.hpp"
#include "app/window/main/drops/drop_target_window.hpp"
#include "app/window/main/drops/drops.hpp"
#include "app/window/main/drops/file_results.hpp"
#include "app/window/main/layout_frame.hpp"
#include "app/window/main/list_host.hpp"
#include "app/window/main/looks/theme_adding.hpp"
#include "app/window/main/main_menus.hpp"
#include "app/window/main/preview/preview_host.hpp"
#include "app/window/main/toolbar.hpp"
#include "app/window/main/torrent_pick.hpp"
#include "app/window/main/window_commands.hpp"
#include "app/window/main/window_showing.hpp"
#include "i18n/text_case.hpp"
#include "i18n/translate.hpp"
#include "ui/host/dialog_host.hpp"
#include "ui/host/file_dialogs.hpp"
#include "ui/kit/access_keys.hpp"
#include "ui/kit/interface_size.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/snapped.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/kit/widget_ops.hpp"
#include "ui/menu/caption.hpp"
#include "ui/menu/menu_labels.hpp"
#include "ui/menu/popup_menu.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {

namespace {

using K = app::CommandKind;
using TR = theme::Role;
// The same text as kMainTitle in main_frame.hpp; the two have to be changed together.
constexpr std::string_view kTitle = "Kivo Download Manager 1.0.1";
// The zones' own widgets take no part in the focus chain: the zones have the keys.
constexpr Sense kZoneWidget{true, true, false, false};

Rgba8 colour(TR r) {
    return theme::theme_colour(r);
}

// Changes a to z only, so "f" becomes "F" while a letter outside ASCII stays as it is. It serves
// the "Alt+F" part of a title's accessible name.
std::string upper_ascii(std::string s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return s;
}

// The caption's plain text, and its access letter underlined while the cues are shown.
void paint_caption_text(Ui& ui, float x, float T, std::string_view caption, bool cues) {
    const auto key = parse_access_key(caption);
    caption_at(ui, x, T + 13, key.plain, colour(TR::MenuText));
    if (!cues || !key.index) return;
    // The span is measured in the font the caption is drawn with, or the line would miss its
    // letter.
    const auto [x0, x1] = access_letter_span(ui.ctx(), ui_font(), key.plain, *key.index, x);
    Painter p = ui.painter();
    // A line one unit high, 15 below the top. x is in unmirrored coordinates, so the rectangle is
    // flipped here for right-to-left layouts.
    fill_rect_snapped(p, mirror(Rect{{x0, T + 15}, {x1 + 1, T + 16}}), colour(TR::MenuText));
}

// The tree's choice the settings keep, a queue that is gone read as all downloads.
model::ViewFilter kept_view(const WindowModel& door, const model::Settings& settings) {
    const auto& v = settings.view;
    // A queue is kept by its index: with three queues, 0 to 2 are good and 3 is gone. Views of
    // other kinds pass unchecked.
    const bool queue_ok =
        !v || v->kind != model::ViewFilter::Kind::Queue || v->queue < door.list().queues().size();
    return v && queue_ok ? *v : model::ViewFilter{};
}

// stored_view is the view last exchanged with the settings, and it tells an outside change from
// the tree's own. A click changes view alone and is stored at the frame's end, so the next frame
// finds both equal. When a kept queue disappears, the default view differs from stored_view and
// the tree moves to it.
void load_state(const WindowModel& door, LayoutState& s) {
    const std::shared_ptr<const model::Settings> settings = door.settings();
    const model::ViewFilter kept = kept_view(door, *settings);
    // Only the first frame reads the category switch and the branches; from then on the layout's
    // values lead and are written back.
    if (!s.tree_loaded) {
        s.tree_loaded = true;
        s.show_categories = settings->show_categories;
        s.branches = settings->branches;
        s.view = s.stored_view = kept;
    } else if (kept != s.stored_view) {
        // Changed outside the tree since the last frame: the tree follows.
        s.view = s.stored_view = kept;
    }
}

// The tree's choices are kept with the settings, and the list saved, when they change.
void store_tree_state(WindowModel& door, LayoutState& s) {
    // Set even when nothing is written, and before the settings change, so the next load_state
    // doesn't take the tree's own choice for one made outside.
    s.stored_view = s.view;
    const std::shared_ptr<const model::Settings> set = door.settings();
    // This runs each frame, so the comparison keeps an unchanged tree from causing a settings
    // change every time.
    if (set->show_categories == s.show_categories && set->branches == s.branches && set->view == s.view)
        return;
    door.change_settings([&](model::Settings& n) {
        n.show_categories = s.show_categories;
        n.branches = s.branches;
        n.view = s.view;
    });
}

WindowCommand window_command(WindowCommand::Kind kind) {
    WindowCommand c;
    c.kind = kind;
    return c;
}

// Runs before the other steps because it moves content_top: with an own caption the content starts
// 32 below the panel's top, otherwise it stays at the top.
void caption_bar(LayoutFrame& f) {
    if (!menu::own_caption()) return;
    f.content_top = f.top + 32;
    static constexpr std::array<menu::CaptionButton, 3> kButtons{
        menu::CaptionButton{menu::CaptionKind::Close}, menu::CaptionButton{menu::CaptionKind::Maximize},
        menu::CaptionButton{menu::CaptionKind::Minimize}};
    const auto result =
        menu::paint_window_frame(f.ui, {{f.left, f.top}, {f.right, f.top + 32}}, kTitle, kButtons);
    if (!result.clicked) return;
    Context& ctx = f.ui.ctx();
    // The viewport's details may be missing; the middle button then asks for Maximize.
    const ViewportInfo* info = ctx.info(f.ui.viewport());
    switch (*result.clicked) {
        case menu::CaptionKind::Close:
            ctx.command(f.ui.viewport(), window_command(WindowCommand::Close));
            break;
        case menu::CaptionKind::Maximize:
            ctx.command(f.ui.viewport(), window_command(info && info->maximized ? WindowCommand::Restore
                                                                                : WindowCommand::Maximize));
            break;
        case menu::CaptionKind::Minimize:
        case menu::CaptionKind::ToTray:
            ctx.command(f.ui.viewport(), window_command(WindowCommand::Minimize));
            break;
    }
}

// What the events of a single frame told. The part of an Alt press that lasts over frames is kept
// in LayoutState instead.
struct KeyPass {
    std::optional<std::string> letter;
    bool alt_tap = false, f10 = false;
};

// Alt down or up, with the other modifiers held then; a platform may tell it twice (the key and the
// modifier change), the second telling changes nothing.
void alt_changed(LayoutState& s, KeyPass& k, bool alt, Modifiers mods) {
    // A tap is Alt pressed and released with nothing between. Alt down sets held and pending; an F
    // pressed meanwhile clears pending, so the release gives no tap.
    const bool other = mods.ctrl || mods.shift || mods.super;
    if (alt && !s.alt_held) {
        s.alt_held = true;
        s.alt_tap_pending = !other;
    } else if (alt && other) {
        // Ctrl, Shift or Super joined while Alt was down, so its release won't open the menu bar.
        s.alt_tap_pending = false;
    } else if (!alt && s.alt_held) {
        // The or keeps a tap made earlier in the same frame when another press and release follow
        // it.
        k.alt_tap = k.alt_tap || s.alt_tap_pending;
        s.alt_held = s.alt_tap_pending = false;
    }
}

// Sorts one event into the Alt state and the frame's KeyPass. Events must be passed in the order
// they arrived, as a tap is told by what came between press and release.
void track_alt(LayoutState& s, const Event& e, KeyPass& k, Memory& mem, bool& alt_pressed) {
    if (const auto* m = std::get_if<Event::ModsChanged>(&e.what)) {
        alt_changed(s, k, m->mods.alt, m->mods);
    } else if (const auto* key = std::get_if<Event::KeyE>(&e.what)) {
        const bool alt_key = key->key == Key::Alt;
        // Key repeats are left out, so holding Alt down doesn't bring back a tap that was
        // cancelled.
        if (alt_key && !key->repeat) alt_changed(s, k, key->pressed, key->mods);
        if (key->pressed && alt_key) alt_pressed = true;
        if (key->pressed && !alt_key) s.alt_tap_pending = false;
        // Ctrl is ruled out because AltGr is reported as Ctrl+Alt on some platforms, and typing
        // with it must not open a menu. Shift is allowed.
        if (key->pressed && !alt_key && key->mods.alt && !key->mods.ctrl && !key->mods.super) {
            k.letter = i18n::lower_text(key_name(key->key));
        }
        if (key->pressed && key->key == Key::F10 && key->mods.none()) k.f10 = true;
    } else if (const auto* b = std::get_if<Event::ButtonE>(&e.what)) {
        // A mouse press while Alt is down makes it a gesture, not a tap.
        if (b->pressed) s.alt_tap_pending = false;
    } else if (const auto* fo = std::get_if<Event::Focus>(&e.what)) {
        // After Alt+Tab the release goes to another window, so the held state is dropped here or
        // it would last until the next press.
        if (!fo->gained) s.alt_held = s.alt_tap_pending = false;
        // Counts losses and gains alike, so an unchanged number means the focus stayed put in
        // between.
        mem.put(Id::of("focus-epoch"), mem.get_or<std::uint64_t>(Id::of("focus-epoch"), 0) + 1);
    }
}

// Clears the pending tap, so letting go of Alt afterwards doesn't close the menu just opened. The
// name has to match the one drop_down gives the popup, or the keyboard start wouldn't reach it.
void open_title(LayoutFrame& f, std::size_t i) {
    f.state.alt_tap_pending = false;
    f.state.open_menu = i;
    start_menu_keyboard(f.ui.ctx(), "menu-" + std::to_string(i));
}

void keyboard_pass(LayoutFrame& f, const std::array<MenuBarCaption, kMenuTitles>& titles) {
    Context& ctx = f.ui.ctx();
    Memory& mem = ctx.memory();
    KeyPass k;
    bool alt_pressed = false;
    const Modifiers now = f.ui.input().modifiers();
    // As they arrived: an open menu or the focus chain may have taken some already.
    for (const auto& e : f.ui.input().arrived()) {
        // A letter with Alt may arrive as text or as a key event. Both write the same field, so
        // the later one in the frame counts.
        if (const auto* t = std::get_if<Event::Text>(&e.what); t && now.alt && !now.ctrl) k.letter = t->utf8;
        track_alt(f.state, e, k, mem, alt_pressed);
    }
    const auto epoch = mem.get_or<std::uint64_t>(Id::of("focus-epoch"), 0);
    // A tap counts only if the focus didn't change since Alt went down. Pressed at epoch 4 and
    // released at 6, after a loss and a gain, it is ignored.
    if (alt_pressed) mem.put(Id::of("alt-press-epoch"), epoch);
    const auto* alt_epoch = mem.get<std::uint64_t>(Id::of("alt-press-epoch"));
    const bool tap = k.alt_tap && alt_epoch && *alt_epoch == epoch;
    // While a menu is open a tap closes it, and letters and F10 are left alone here.
    if (f.state.open_menu) {
        if (tap) f.state.open_menu.reset();
        return;
    }
    if (f.state.context_menu || f.text_box_has_focus()) {
        // Drops the Alt state, so a press begun in a text box or over a context menu can't open
        // the bar once that is gone.
        f.state.alt_held = f.state.alt_tap_pending = false;
        return;
    }
    if (f.state.alt_held) show_keyboard_cues(ctx);
    std::optional<std::size_t> chosen;
    // The search ends at the first match, so of two titles with the same letter the left-hand one
    // in title order opens.
    for (std::size_t i = 0; i < titles.size() && k.letter && !chosen; ++i) {
        if (access_key_of(titles[i].caption) == k.letter) chosen = i;
    }
    if (chosen || tap || k.f10) {
        // A tap or F10 without a letter opens the first title.
        open_title(f, chosen.value_or(0));
        if (chosen)
            mem.put(Id::of("menu-opened-by-letter"), menu::OpenedByLetter{*k.letter, ctx.pass().root_pass});
        // The letter has opened a menu: it is not a shortcut too.
        if (chosen)
            f.ui.input().take_if([](const Event& e) {
                // Presses and releases of keys held with Alt are taken out alike; the events of
                // Alt itself stay.
                const auto* key = std::get_if<Event::KeyE>(&e.what);
                return key && key->mods.alt && key->key != Key::Alt;
            });
    }
}

// Works only while the menu bar has the keys and no menu is open. It comes after keyboard_pass, so
// a menu opened there in this frame stops it.
void menubar_keys(LayoutFrame& f) {
    if (!f.has_zone(FocusZone::MenuBar) || f.menus_open() || f.widget_has_focus()) return;
    auto& i = f.state.menubar_index;
    // Keeps the index within the titles before it is used for stepping or opening.
    i = std::min(i, kMenuTitles - 1);
    FrameInput& in = f.ui.input();
    const bool rtl = mirror_axis().has_value();
    const bool right = in.consume_key({}, Key::Right) > 0, left = in.consume_key({}, Key::Left) > 0;
    // In a right-to-left layout the next title lies to the left, so the arrows change roles.
    const bool forward = rtl ? left : right, backward = rtl ? right : left;
    if (forward) i = (i + 1) % kMenuTitles;
    // The index is unsigned, so the count is added before 1 is taken off: from 0 it becomes (0 + 5
    // - 1) % 5 = 4, the last title.
    if (!forward && backward) i = (i + kMenuTitles - 1) % kMenuTitles;
    if (forward || backward) show_keyboard_cues(f.ui.ctx());
    if (in.consume_key({}, Key::Down) > 0) open_title(f, i);
}

void menu_bar(LayoutFrame& f, const std::array<MenuBarCaption, kMenuTitles>& titles) {
    Context& ctx = f.ui.ctx();
    Painter p = f.ui.painter();
    const float T = f.content_top;
    fill_rect_snapped(p, {{f.left, T}, {f.right, T + 19}}, colour(TR::Menubar));
    fill_rect_snapped(p, {{f.left, T + 18}, {f.right, T + 19}}, colour(TR::MenubarBottom));
    fill_rect_snapped(p, {{f.left, T + 19}, {f.right, T + 20}}, colour(TR::MenubarLine));
    const Id bar_id = Id::of("menubar-node");
    // The bar takes hover only, which leaves clicks to the titles; its node is the parent of
    // theirs for assistive tools.
    const Response bar = f.ui.interact({{f.left, T}, {f.right, T + 20}}, bar_id, Sense::hover_only());
    auto& bar_node = ctx.access().node(bar_id);
    bar_node.role = Role::MenuBar;
    bar_node.bounds = bar.rect;
    std::optional<std::pair<std::size_t, bool>> action;  // title, a click (else a switch)
    for (std::size_t i = 0; i < titles.size(); ++i) {
        const auto& t = titles[i];
        const Rect r = mirror(Rect{{f.left + t.x, T}, {f.left + t.x + t.width, T + 20}});
        const Id id = Id::of("menubar", i);
        const Response resp = f.ui.interact(r, id, kZoneWidget);
        const auto key = parse_access_key(t.caption);
        const auto letter = access_key_of(t.caption);
        // The accessible name adds the key to the plain caption, as in "File Alt+F", since the
        // underline isn't readable there.
        describe_widget(ctx, resp, Role::MenuItem, key.plain + (letter ? " Alt+" + upper_ascii(*letter) : ""),
                        true);
        auto& node = ctx.access().node(id);
        node.parent = bar_id;
        node.has_popup = true;
        node.expanded = f.state.open_menu == i;
        if (f.state.open_menu == i) {
            p.rect(r, {}, colour(TR::MenubarOpen));
        } else if (!f.state.open_menu && resp.hovered) {
            p.rect(mirror(Rect{{r.min.x, T + 1}, {r.max.x, T + 19}}), {}, colour(TR::MenubarHot));
        }
        paint_caption_text(f.ui, f.left + t.text_x, T, t.caption, keyboard_cues_shown(ctx));
        if (resp.clicked())
            action = {i, true};
        else if (f.state.open_menu && f.state.open_menu != i && resp.hovered)
            action = {i, false};
    }
    // The change is applied after the loop, so all titles of this frame are painted from the same
    // open menu.
    if (!action) return;
    const auto [i, click] = *action;
    // A click on the open title closes it. A click on another one, or moving over it while a menu
    // is open, switches to it.
    if (click && f.state.open_menu == i) {
        f.state.open_menu.reset();
    } else {
        f.state.open_menu = i;
    }
    // The titles were already painted with the old state, so another frame is needed to show the
    // right one as open.
    ctx.request_repaint();
}

// The second pass shows a neighbouring menu in the frame its arrow key was pressed. The limit of
// two keeps the loop finite if that menu asks for a neighbour in turn.
void drop_down(LayoutFrame& f, const std::array<MenuBarCaption, kMenuTitles>& titles) {
    for (int pass = 0; pass < 2 && f.state.open_menu; ++pass) {
        const std::size_t i = *f.state.open_menu;
        // Built anew each frame, so the enabling follows the list while the menu is open. The
        // picked action must be looked up in this same m.
        const MainMenu m = build_menus(f.door, f.state, i);
        const std::string name = "menu-" + std::to_string(i);
        const Vec2 anchor{mirror_x(f.left + titles[i].x), f.content_top + 19};
        const auto out =
            menu::popup_menu(f.ui, menu::MenuMode::Bar, name, anchor, m.entries, main_menu_hooks(m));
        switch (out.state) {
            case menu::MenuOutcome::None:
                return;
            case menu::MenuOutcome::Picked:
                f.set_pending(m.command_of(out.action));
                f.state.open_menu.reset();
                return;
            case menu::MenuOutcome::Closed: {
                const auto& ptr = f.ui.input().pointer();
                // A press on a title closes the popup, but open_menu is kept so that menu_bar can
                // deal with the click. Were it reset here, the click on the open title would open
                // it again.
                const bool on_bar =
                    ptr.any_pressed && ptr.pos && ptr.pos->y >= f.content_top &&
                    ptr.pos->y < f.content_top + 20 &&
                    std::ranges::any_of(titles, [&](const MenuBarCaption& t) {
                        // Only the horizontal edges matter here, so the rectangle's height is a
                        // dummy; it is mirrored to match the titles as hit.
                        const Rect r = mirror(Rect{{f.left + t.x, 0}, {f.left + t.x + t.width, 1}});
                        return ptr.pos->x >= r.min.x && ptr.pos->x < r.max.x;
                    });
                if (!on_bar) f.state.open_menu.reset();
                return;
            }
            case menu::MenuOutcome::Neighbour: {
                const auto n = static_cast<long>(kMenuTitles);
                // Signed arithmetic, because the direction may be negative and % keeps the sign:
                // from title 0 with -1 it is (-1 + 5) % 5 = 4.
                const long next = ((static_cast<long>(i) + out.direction) % n + n) % n;
                open_title(f, static_cast<std::size_t>(next));
                break;
            }
        }
    }
}

// The Tab presses of this frame, forward and backward, as they arrived (the focus chain takes them out).
std::pair<int, int> tab_presses(const FrameInput& in) {
    int forward = 0, backward = 0;
    for (const auto& e : in.arrived()) {
        const auto* k = std::get_if<Event::KeyE>(&e.what);
        // Tab with Ctrl, Alt or Super belongs to other uses, such as switching windows, and
        // doesn't move between the zones.
        if (!k || k->key != Key::Tab || !k->pressed || k->mods.ctrl || k->mods.alt || k->mods.super) continue;
        ++(k->mods.shift ? backward : forward);
    }
    return {forward, backward};
}

// Tab walks the zones; the toolkit's own focus chain is left to in-window popups. Returns whether it did.
bool pointer_and_tab(LayoutFrame& f) {
    // A pointer press takes the keys away from the toolbar; the other zones keep theirs at this
    // point.
    if (f.ui.input().pointer().any_pressed && f.has_zone(FocusZone::Toolbar)) f.state.zone.reset();
    const auto [forward, backward] = tab_presses(f.ui.input());
    // Asks whether a widget had the focus before, since the focus chain may already have moved it
    // with this same Tab.
    if (f.menus_open() || f.widget_had_focus() || forward + backward == 0) return false;
    // The ring is built for each press from what is shown, so hidden categories or a hidden
    // preview pane are passed over.
    std::vector<FocusZone> ring{FocusZone::Toolbar};
    if (f.state.show_categories) ring.push_back(FocusZone::Tree);
    ring.push_back(FocusZone::List);
    if (f.door.settings()->preview_pane) ring.push_back(FocusZone::Preview);
    ring.push_back(FocusZone::MenuBar);
    const auto at = f.state.zone ? std::ranges::find(ring, *f.state.zone) : ring.end();
    const std::size_t n = ring.size();
    std::size_t next;
    // No zone has the keys, or the one that had them is hidden now: Tab starts at the toolbar and
    // Shift+Tab at the menu bar.
    if (at == ring.end()) {
        next = forward > 0 ? 0 : n - 1;
    } else {
        const auto cur = static_cast<std::size_t>(at - ring.begin());
        // One step per frame however many presses came, and forward wins over backward. In a ring
        // of five, Tab from 4 goes to (4 + 1) % 5 = 0.
        next = forward > 0 ? (cur + 1) % n : (cur + n - 1) % n;
    }
    f.focus(ring[next]);
    show_keyboard_cues(f.ui.ctx());
    return true;
}

void context_menu(LayoutFrame& f) {
    if (!f.state.context_menu) return;
    // A copy, because the state is reset below once the menu ends.
    const ContextMenuState cm = *f.state.context_menu;
    MainMenu m;
    switch (cm.target.kind) {
        case ContextTarget::Kind::Header:
            m = header_menu(f.door.list_view());
            break;
        case ContextTarget::Kind::ListRow:
            // A click on a row gives that download's menu; a click in the list outside the rows
            // has no download and gives the list's own.
            m = cm.target.download ? row_menu(f.door, *cm.target.download) : list_menu(f.door, f.state, {});
            break;
        case ContextTarget::Kind::TreeRow:
            m = tree_menu(f.door, cm.target);
            break;
        case ContextTarget::Kind::TorrentButton:
            m = torrent_button_menu();
            break;
        case ContextTarget::Kind::QueueButton:
            m.entries = queue_entries(m, f.door, cm.target.starting);
            break;
        case ContextTarget::Kind::DropTarget:
            m.entries = {m.item("Show Kivo Download Manager", app::Command::plain(K::ShowMain)),
                         m.item("&Add new download", app::Command::plain(K::AddUrl)),
                         menu::MenuEntry::separator(),
                         m.item("Hide drop target", app::Command::plain(K::ToggleDropTarget))};
            break;
    }
    // The epoch is part of the name, so a menu opened under a new epoch is a different popup from
    // the one before.
    const auto out = menu::popup_menu(f.ui, menu::MenuMode::Context, context_menu_name(cm.epoch), cm.anchor,
                                      m.entries, main_menu_hooks(m));
    if (out.state == menu::MenuOutcome::Picked) {
        // Only the list's menu passes on a download as the target; the other menus send their
        // command without one.
        f.set_pending(m.command_of(out.action),
                      cm.target.kind == ContextTarget::Kind::ListRow ? cm.target.download : std::nullopt);
        f.state.context_menu.reset();
    } else if (out.state == menu::MenuOutcome::Closed) {
        f.state.context_menu.reset();
    }
}

void shortcuts(LayoutFrame& f) {
    // There is room for one command per frame, and a menu's pick came first. The keys aren't
    // consumed in this case.
    if (f.state.pending || f.menus_open()) return;
    FrameInput& in = f.ui.input();
    // Tries each set of modifiers without stopping at the first hit, so all matching presses of
    // the frame are consumed; several presses still give one command.
    const auto take = [&](Key key, std::initializer_list<Modifiers> mods) {
        int n = 0;
        for (const Modifiers m : mods) n += in.consume_key(m, key);
        return n > 0;
    };
    // Ctrl with Shift or Alt held as well still counts.
    const Modifiers c{.ctrl = true}, cs{.ctrl = true, .shift = true}, ca{.alt = true, .ctrl = true},
        csa{.alt = true, .ctrl = true, .shift = true}, sh{.shift = true};
    using C = app::Command;
    if (take(Key::F, {c, cs, ca, csa})) return f.set_pending(C::plain(K::Find));
    if (take(Key::F3, {{}, sh})) return f.set_pending(C::plain(K::FindNext));
    if (take(Key::N, {c, cs, ca, csa})) return f.set_pending(C::plain(K::AddUrl));
    if (take(Key::B, {c, cs, ca, csa})) return f.set_pending(C::plain(K::BatchClipboard));
    // Both this and the preview key are consumed before either is acted on; if both came in one
    // frame, the preview is toggled and the rename dropped.
    const bool move = take(Key::M, {c, cs, ca, csa}) || take(Key::F2, {{}, sh});
    const bool preview = !menu_bar_takes_p() && take(Key::P, {{.alt = true}});
    if (preview) return f.set_pending(C::plain(K::TogglePreview));
    if (move) return f.set_pending(C::plain(K::MoveRename));
    // The interface size: Ctrl+0 is the menu's 100 % entry; Ctrl+Plus, Ctrl+= and Ctrl+Minus take a step.
    if (take(Key::Num0, {c})) return f.set_pending(C::size(K::InterfaceSize, 100));
    keyboard_zoom(f.ui.ctx());
    if (take(Key::Q, {c})) return f.set_pending(C::plain(K::Exit));
    // The shortcuts above work even while a text field has the focus. Paste, cut, Delete and
    // Ctrl+A below mean something to the field itself, so they are left to it.
    if (f.widget_has_focus()) return;
    for (const Event& e :
         in.take_if([](const Event& e) { return std::holds_alternative<Event::Paste>(e.what); }))
        handle_pasted_text(f.door, std::get<Event::Paste>(e.what).utf8);
    // A toolkit may report Shift+Delete as a cut event and not as a key, so the event counts as
    // that shortcut. It follows that any cut arriving here removes the files too.
    const bool cut =
        !in.take_if([](const Event& e) { return std::holds_alternative<Event::Cut>(e.what); }).empty();
    if (take(Key::Delete, {{.shift = true}}) || cut) return f.set_pending(C::plain(K::RemoveWithFiles));
    if (take(Key::Delete, {{}, c})) return f.set_pending(C::plain(K::Remove));
    // The menus show it; a text field keeps its own Ctrl+A.
    if (take(Key::A, {c})) return f.set_pending(C::plain(K::SelectAll));
}

// Export and Import ask for their file first; the answer comes back in a later frame.
void run_file_command(Ui& ui, const app::Command& command) {
    // The payload is null here when the command carries something else. Export then does nothing,
    // while Import goes on and reads the file as plain text.
    const auto* format = std::get_if<app::ListFormat>(&command.payload);
    if (command.kind == K::Export && format) start_export(ui, format->ef2);
    if (command.kind == K::Import) start_import(ui, format && format->ef2);
    if (command.kind == K::AddThemeFile) start_theme_file_pick(ui);
    if (command.kind == K::OpenTorrentFile) start_torrent_file_pick(ui);
    if (command.kind == K::InterfaceFont) {
        host::FileDialogRequest request =
            host::open_file_request(std::string(i18n::translate("Choose a font file")),
                                    std::string(i18n::translate("Font files")), "ttf");
        // Sets the dialog's filters to three kinds of font file, with all files as a second choice
        // for fonts that have another ending.
        request.chooser.filters = {{std::string(i18n::translate("Font files")), {"*.ttf", "*.otf", "*.ttc"}},
                                   {std::string(i18n::translate("All files")), {"*"}}};
        // The key goes with the request, so the answer in a later frame can be told from those of
        // the other file dialogs.
        host::start_file_dialog(ui, kInterfaceFontKey, std::move(request));
    }
    // The text size commands carry a number of the same type, so the kind is checked too. The zoom
    // is set here because it needs the Ui's context, which run_window_command isn't given.
    if (const auto* percent = std::get_if<std::uint16_t>(&command.payload);
        percent && command.kind == K::InterfaceSize) {
        set_zoom_step(ui.ctx(), *percent);
    }
}

}  // namespace

void run_clipboard_command(WindowModel& door, Ui& ui, const app::Command& command,
                           std::optional<std::uint64_t> target) {
    if (command.kind != K::TorrentCopyMagnet) return;
    // Without one single download to act on, nothing is copied.
    const std::optional<std::uint64_t> id = app::single_target(door.list().selection, target);
    if (!id) return;
    // A download that yields no magnet link leaves the clipboard as it was.
    if (std::optional<std::string> magnet = door.torrents().magnet_link(*id))
        ui.ctx().copy_text(std::move(*magnet));
}

void main_window_frame_steps(WindowModel& door, MainWindow& window, Ui& ui) {
    take_file_dialog_results(door, window, ui);
    show_drop_target(door, window, ui);
    auto dropped =
        register_drop_target(window.layout.drop_target, window.layout.drop_hover, ui.ctx(), ui.viewport());
    // Drops reach the window by its registered target or through the toolkit's input; both are
    // joined, so one handling covers the frame.
    for (auto& item : toolkit_dropped_items(ui.input())) dropped.push_back(std::move(item));
    if (!dropped.empty()) handle_dropped_items(door, window.layout.imports, dropped);
}

void main_window_layout(WindowModel& door, MainWindow& window, Ui& ui, Rect panel) {
    LayoutState& s = window.layout;
    // Comes before the steps that read the view or the width of the tree, so a change made in the
    // settings shows in this frame.
    load_state(door, s);
    // Cleared at the start so a command runs in one frame only. Anything set before this call is
    // lost.
    s.pending.reset();
    LayoutFrame f{door, s, ui, panel.min.x, panel.max.x, panel.min.y, panel.max.y, panel.min.y, &window.list};
    // Must live to the end of the function: the steps below mirror their rectangles about these
    // two edges.
    MirrorScope mirror_scope(f.left, f.right);
    caption_bar(f);
    (void)keyboard_in_use(ui.ctx());
    // Worked out once and shared by keys, painting and the drop-down, so a menu opens exactly
    // under its title.
    const auto titles = menu_bar_captions(ui.ctx());
    keyboard_pass(f, titles);
    menubar_keys(f);
    menu_bar(f, titles);
    drop_down(f, titles);
    const bool tabbed = pointer_and_tab(f);
    draw_toolbar(f);
    // The menu bar takes the first 20 and the toolbar's area the rest. For a panel starting at 0,
    // the body begins at 90, or at 32 + 90 = 122 with an own caption.
    const float body_top = f.content_top + 90;
    const float tree_width = draw_categories_tree(f, body_top);
    // A tree 200 wide puts the list at 210; without a tree a margin of 6 is left.
    const float list_offset = tree_width > 0 ? tree_width + 10 : 6;
    // Laid out before the list, which needs the pane's left edge to know where it ends.
    const std::optional<float> preview_left = draw_preview_host(f, body_top, list_offset);
    host_download_list(f, list_offset, preview_left, body_top);
    draw_status_strip(f);
    // After the panes, so a menu asked for by a click in them opens in this frame, and before the
    // shortcuts, so its pick goes first.
    context_menu(f);
    shortcuts(f);
    // The focus chain moved on with the same Tab: the zone has the keys, no widget.
    if (tabbed) {
        if (const auto focused = ui.ctx().focused()) ui.ctx().surrender_focus(*focused);
    }
    if (s.pending) {
        // The command is offered to each runner in turn; the ones in this file act on the kinds
        // they know and ignore the rest.
        run_file_command(ui, s.pending->command);
        // Add magnet link: Add torrent opens empty, for the link to be pasted.
        if (s.pending->command.kind == K::AddMagnet) open_add_torrent(door, ui, std::nullopt);
        run_clipboard_command(door, ui, s.pending->command, s.pending->target);
        run_window_command(door, window, s.pending->command, s.pending->target);
        ui.ctx().request_repaint();  // the next frame shows what it changed
    }
    // Last, so that a change the command made to the tree's state is kept in the same frame.
    store_tree_state(door, s);
}

}  // namespace kzo::window
