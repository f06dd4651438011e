// The per-pass run of an open menu in its owner's frame: keys collected and applied, the levels shown, the
// mirror published, and the dismissal decided.
#include <algorithm>
#include <cctype>
#include <string>
#include <variant>

#include "ui/host/system_dialogs.hpp"
#include "ui/kit/access_keys.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/menu/menu_labels.hpp"
#include "ui/menu/menu_level.hpp"
#include "ui/menu/menu_mirror.hpp"
#include "ui/menu/popup_menu.hpp"

namespace kzo::ui::menu {

namespace {

// Kept under "shown" between passes. Both frame numbers count the owner's drawn passes: a record
// last updated at 10 goes on at 10 or 11, while a count of 12, or one that fell back to 3, starts
// it anew. timer_start means something only while timer is set, and focus_seen stays set for as
// long as the record goes on.
struct ShownRecord {
    std::uint64_t first_frame = 0, last_update = 0;
    bool timer = false;
    double timer_start = 0;
    bool focus_seen = false;
};

// What the keys of one pass work on: popup_menu loads it from the toolkit memory and writes kb and
// sub back afterwards. sub is the row of the open submenu and is separate from kb.sub_lit, since
// the mouse can open a submenu in which nothing is lit. The first outcome ends the run.
struct KeyRun {
    std::span<const MenuEntry> entries;
    MenuKeyboardState kb;
    std::optional<std::size_t> sub;
    std::optional<MenuOutcome> outcome;
    bool escape = false;
};

// Releases are dropped. A letter stroke can give both a key and a text, and their order is kept
// because run_keys pairs them.
std::vector<MenuInput> to_inputs(const std::vector<Event>& events) {
    std::vector<MenuInput> out;
    for (const auto& ev : events) {
        if (const auto* k = std::get_if<Event::KeyE>(&ev.what)) {
            if (k->pressed) out.push_back({k->key, {}});
        } else if (const auto* t = std::get_if<Event::Text>(&ev.what)) {
            out.push_back({std::nullopt, t->utf8});
        }
    }
    return out;
}

// Gathers this pass's input by mode. Bar and Context take what the host kept for the menu and then
// the menu's share of the owner's events; DropDown takes key presses without Ctrl or Super and
// leaves texts to the owner's control.
std::vector<MenuInput> collect_inputs(Ui& owner, MenuMode mode) {
    Context& ctx = owner.ctx();
    FrameInput& in = owner.input();
    if (mode != MenuMode::DropDown) {
        std::vector<MenuInput> out = to_inputs(host::take_menu_input(ctx, owner.viewport()));
        MenuKeySplit split = split_menu_key_events(std::move(in.events()));
        // Only the window's share is put back, so the owner's widgets don't act on keys the menu
        // has taken.
        in.events() = std::move(split.window);
        for (auto& i : to_inputs(split.menu)) out.push_back(std::move(i));
        return out;
    }
    std::vector<MenuInput> out;
    for (const auto& ev : in.events()) {
        if (const auto* k = std::get_if<Event::KeyE>(&ev.what))
            if (k->pressed && !k->mods.ctrl && !k->mods.super) out.push_back({k->key, {}});
    }
    // Consumed in a second loop, so the event list is not changed while the first one walks it.
    for (const auto& i : out) in.consume_key({}, *i.key);
    return out;
}

// The "&" put in front lets typed text go through the same parser as the labels, so both sides
// compare in one form. No access letter gives an empty string, which try_letter refuses.
std::string lower_letter(std::string_view text) {
    return access_key_of("&" + std::string(text)).value_or(std::string{});
}

// take removes the record whether or not it applies, so a letter is held back at most once, and
// only in the pass that opened the menu. Both the key and the text of that stroke go.
void drop_opening_letter(Context& ctx, ViewportId owner, std::vector<MenuInput>& inputs) {
    const auto opened = ctx.memory().take<OpenedByLetter>(Id::from("menu-opened-by-letter"));
    if (!opened || opened->frame != ctx.viewport_pass(owner) || inputs.empty()) return;
    std::erase_if(inputs, [&](const MenuInput& i) {
        const std::string t = i.key ? lower_letter(key_name(*i.key)) : lower_letter(i.text);
        return !t.empty() && t == opened->letter;
    });
}

// The keyboard is in the submenu only when one is open and has a lit entry; with sub = 2 and no
// sub_lit, the arrows still move in the top level. The range and kind are tested because the owner
// may pass different entries from those of the last pass.
bool in_sub(const KeyRun& r) {
    return r.sub && *r.sub < r.entries.size() && r.entries[*r.sub].kind == EntryKind::Submenu &&
           r.kb.sub_lit.has_value();
}

std::span<const MenuEntry> level_entries(const KeyRun& r) {
    return in_sub(r) ? std::span<const MenuEntry>(r.entries[*r.sub].children) : r.entries;
}

// The reference belongs to the level at the time of the call. Opening or closing a submenu changes
// the level, so it must be asked for again after that.
std::optional<std::size_t>& level_lit(KeyRun& r) {
    return in_sub(r) ? r.kb.sub_lit : r.kb.top_lit;
}

// top_lit stays as it was, so the light is back on the top-level entry.
void close_submenu(KeyRun& r) {
    r.sub.reset();
    r.kb.sub_lit.reset();
}

// Runs the entry at the index in the current level: a submenu opens, an action or radio sets
// Picked. Without an index, or with one past the end, nothing happens.
void activate(KeyRun& r, std::optional<std::size_t> index) {
    const bool sub_level = in_sub(r);
    const auto entries = level_entries(r);
    if (!index || *index >= entries.size()) return;
    const MenuEntry& e = entries[*index];
    // No outcome is set here, so the menu stays open on a separator or a disabled entry.
    if (e.kind == EntryKind::Separator || !e.enabled) return;
    if (e.kind == EntryKind::Submenu) {
        // Menus have two levels at most; a submenu inside a submenu does not open.
        if (sub_level) return;
        r.sub = *index;
        r.kb.sub_lit = next_lit_entry(e.children, std::nullopt, 1);
        return;
    }
    r.outcome = MenuOutcome{MenuOutcome::Picked, 0, e.action};
}

// Returns true when the letter belongs to an entry, even a disabled one that activate then leaves
// alone.
bool try_letter(KeyRun& r, std::string_view letter) {
    if (letter.empty()) return false;
    const auto found = find_access_entry(level_entries(r), letter);
    if (!found) return false;
    // Lit before it is activated: activating a submenu moves level_lit on to the children, where
    // this index would light the wrong entry.
    level_lit(r) = *found;
    activate(r, *found);
    return true;
}

// In a right-to-left interface the menus open leftwards and the bar runs from the right: Left and Right swap.
Key reading_key(Key key) {
    if (!ui_is_rtl() || (key != Key::Left && key != Key::Right)) return key;
    return key == Key::Left ? Key::Right : Key::Left;
}

// One key; true when it matched an access letter.
bool apply_key(KeyRun& r, Key pressed) {
    const Key key = reading_key(pressed);
    const bool sub_level = in_sub(r);
    auto& lit = level_lit(r);
    switch (key) {
        case Key::Down:
        case Key::Up:
            lit = next_lit_entry(level_entries(r), lit, key == Key::Down ? 1 : -1);
            return false;
        case Key::Home:
        case Key::End:
            lit = next_lit_entry(level_entries(r), std::nullopt, key == Key::Home ? 1 : -1);
            return false;
        case Key::Left:
        case Key::Escape:
            // Remembered even when Escape closes just the submenu, as end_menu uses it to decide
            // about giving the focus back.
            r.escape = r.escape || key == Key::Escape;
            if (sub_level) {
                close_submenu(r);
            } else {
                r.outcome = key == Key::Left ? MenuOutcome{MenuOutcome::Neighbour, -1, 0}
                                             : MenuOutcome{MenuOutcome::Closed, 0, 0};
            }
            return false;
        case Key::Right: {
            // Right opens an enabled submenu lit in the top level. In all other cases, also inside
            // a submenu, it asks the owner for the neighbour.
            const bool opens = !sub_level && lit && *lit < r.entries.size() &&
                               r.entries[*lit].kind == EntryKind::Submenu && r.entries[*lit].enabled;
            if (opens) {
                activate(r, lit);
            } else {
                r.outcome = MenuOutcome{MenuOutcome::Neighbour, 1, 0};
            }
            return false;
        }
        case Key::Enter:
        case Key::Space:
            activate(r, lit);
            return false;
        default:
            break;
    }
    // Only names of one character are tried as letters; a special key with a longer name must not
    // match by its initial.
    const std::string_view name = key_name(key);
    return name.size() == 1 && try_letter(r, lower_letter(name));
}

// A text that follows a matched key is skipped as the same stroke. Otherwise F could open a
// submenu by its key and at once pick an F entry there by its text. When the key matched nothing,
// the text gets its own try. Input after an outcome is ignored.
void run_keys(KeyRun& r, const std::vector<MenuInput>& inputs) {
    bool last_matched = false;
    for (const auto& in : inputs) {
        if (in.key) {
            last_matched = apply_key(r, *in.key);
        } else {
            if (!last_matched) try_letter(r, lower_letter(in.text));
            last_matched = false;
        }
        if (r.outcome) return;
    }
}

// Looks at the arrived events, not at the list from which collect_inputs takes its keys.
bool escape_in(const FrameInput& in) {
    return std::ranges::any_of(in.arrived(), [](const Event& ev) {
        const auto* k = std::get_if<Event::KeyE>(&ev.what);
        return k != nullptr && k->pressed && k->key == Key::Escape;
    });
}

std::optional<Vec2> owner_press(const FrameInput& in) {
    for (const auto& ev : in.arrived()) {
        if (const auto* b = std::get_if<Event::ButtonE>(&ev.what))
            if (b->pressed) return b->pos;
    }
    return std::nullopt;
}

// Each way out of the menu passes here. The submenu row, the lit entries and the triangle's data
// are removed, so the next opening starts fresh; "shown" stays and renews itself by its gap in
// passes.
MenuOutcome end_menu(Ui& owner, Id state, bool escape, MenuOutcome outcome) {
    Context& ctx = owner.ctx();
    ctx.memory().remove(state);
    ctx.memory().remove(state.with("kb"));
    ctx.memory().remove(state.with("sub-rect"));
    ctx.memory().remove(state.with("anchor"));
    ctx.memory().remove(Id::of(std::string_view("menu-open"), owner.viewport()));
    const auto opener = ctx.memory().take<Id>(state.with("opener"));
    // The opener gets the focus back only after Escape and only if nothing else holds it, so a
    // focus the user moved elsewhere is not pulled back.
    if (opener && !ctx.focused() && (escape || escape_in(owner.input()))) ctx.request_focus(*opener);
    // The levels were shown in this pass: the next one takes them away, and must come without input (the
    // focus went elsewhere). An owner that ignores a neighbour keeps calling: the menu comes back in it.
    ctx.request_repaint();
    return outcome;
}

// True when none of the open windows has the focus; windows without info are passed over.
bool other_program_in_front(Context& ctx) {
    for (const ViewportId id : ctx.open_windows()) {
        const ViewportInfo* info = ctx.info(id);
        if (info != nullptr && info->focused) return false;
    }
    return true;
}

// Whether the menu goes now: focus lost to another program at once, to one of ours after 0.4 s.
bool dismissed_by_focus(Ui& owner, Id state) {
    Context& ctx = owner.ctx();
    // Counted in the owner's drawn passes: another window's own passes between them describe no menu.
    const std::uint64_t frame = ctx.viewport_drawn_passes(owner.viewport());
    const ShownRecord* stored = ctx.memory().get<ShownRecord>(state.with("shown"));
    ShownRecord rec = stored != nullptr ? *stored : ShownRecord{frame, frame, false, 0, false};
    // Not shown in the last pass, or kept from a window that closed and opened again (its count starts anew).
    if (rec.last_update + 1 < frame || rec.last_update > frame)
        rec = ShownRecord{frame, frame, false, 0, false};
    const ViewportInfo* info = ctx.info(owner.viewport());
    // The popup windows count as the owner here: popup_menu clears "window-focus" before the
    // levels are drawn, and a focused popup sets it again.
    const bool focused =
        (info != nullptr && info->focused) || ctx.memory().get_or<bool>(state.with("window-focus"), false);
    bool dismiss = false;
    if (focused) {
        rec.timer = false;
        rec.focus_seen = true;
    } else if (other_program_in_front(ctx) || !rec.focus_seen) {
        // A menu that has not had the focus yet is not dismissed for lacking it, since the focus
        // may come later.
        dismiss = rec.focus_seen;
    } else {
        const double now = owner.input().time();
        // The wait starts in the first pass without focus and is not restarted by later ones; a
        // focused pass clears it.
        if (!rec.timer) rec = ShownRecord{rec.first_frame, rec.last_update, true, now, rec.focus_seen};
        const double left = 0.4 - (now - rec.timer_start);
        if (left <= 0) {
            dismiss = true;
        } else {
            // Without input no pass would come to end the wait. After 0.1 s this asks for one in
            // about 0.3 s, and the added microsecond makes up for the cut-off fraction.
            ctx.request_repaint_after(std::chrono::microseconds(static_cast<long>(left * 1e6) + 1));
        }
    }
    rec.last_update = frame;
    ctx.memory().put(state.with("shown"), rec);
    // The pass in which the menu first appears does not dismiss it.
    return dismiss && rec.first_frame != frame;
}

}  // namespace

// Keys are applied first, so the levels drawn afterwards already show their effect; then come a
// mouse pick and last the dismissal. A None outcome means the menu is still open and the owner
// must call again in the next pass.
MenuOutcome popup_menu(Ui& owner, MenuMode mode, std::string_view name, Vec2 open_pos,
                       std::span<const MenuEntry> entries, const MenuHooks& hooks) {
    Context& ctx = owner.ctx();
    Memory& mem = ctx.memory();
    const Id state = popup_id(name);
    // Stored only while something has the focus, so the last holder is still known once it is
    // lost.
    if (auto f = ctx.focused()) mem.put(state.with("opener"), *f);
    std::vector<MenuInput> inputs = collect_inputs(owner, mode);
    drop_opening_letter(ctx, owner.viewport(), inputs);
    // The popup windows put these keys down while being drawn, which is after this point, so they
    // count in the following pass. take empties the list, so none counts twice.
    if (auto keys = mem.take<std::vector<Key>>(state.with("window-keys")))
        for (Key k : *keys) inputs.push_back({k, {}});
    KeyRun run{entries, mem.get_or<MenuKeyboardState>(state.with("kb")), std::nullopt, std::nullopt, false};
    if (const auto* sub = mem.get<std::size_t>(state)) run.sub = *sub;
    // Resolved before the keys run: Down then moves on from the first entry, and the marker is not
    // used as an index.
    if (run.kb.top_lit == kLightFirst) {
        run.kb.top_lit = next_lit_entry(entries, std::nullopt, 1);
        mem.put(state.with("kb"), run.kb);
    }
    run_keys(run, inputs);
    // Written before drawing because show_menu_level reads the lit entries and the open submenu
    // from the memory.
    mem.put(state.with("kb"), run.kb);
    if (run.sub) {
        mem.put(state, *run.sub);
    } else {
        mem.remove(state);
    }
    if (run.outcome) return end_menu(owner, state, run.escape, *run.outcome);
    mem.put(state.with("window-focus"), false);
    // open_pos is relative to the owner's window and the popups need screen points: (10, 20) in a
    // window whose inside starts at (100, 50) becomes (110, 70).
    Vec2 origin{0, 0};
    if (const ViewportInfo* info = ctx.info(owner.viewport()); info != nullptr && info->inner)
        origin = info->inner->min;
    std::optional<std::uint64_t> picked;
    LevelArgs level;
    level.mode = mode;
    level.name = name;
    level.state = state;
    level.owner = owner.viewport();
    level.entries = entries;
    level.hooks = &hooks;
    level.picked = &picked;
    show_menu_level(ctx, level, open_pos + origin, std::nullopt);
    // Read again, as the pointer may have moved the light while the levels were drawn.
    const MenuKeyboardState kb = mem.get_or<MenuKeyboardState>(state.with("kb"));
    if (kb.top_lit) {
        const Vec2 at = open_pos + origin;
        const Vec2 size = measure_menu(ctx, entries, hooks);
        // The same calls with the same values as in show_menu_level, so the mirror gets the
        // rectangle of the real window.
        const Vec2 pos = place_popup(monitor_work_area_at(ctx, at), at, size, std::nullopt, ui_is_rtl());
        const auto* sub = mem.get<std::size_t>(state);
        const auto* sub_rect = mem.get<Rect>(state.with("sub-rect"));
        publish_menu_mirror(ctx, {name, entries, Rect::from_size(pos, size), origin, kb,
                                  sub ? std::optional<std::size_t>(*sub) : std::nullopt,
                                  sub_rect ? std::optional<Rect>(*sub_rect) : std::nullopt, &hooks});
    }
    if (picked) return end_menu(owner, state, run.escape, {MenuOutcome::Picked, 0, *picked});
    // Called before the record is read below, since this call creates or renews it.
    const bool by_focus = dismissed_by_focus(owner, state);
    const ShownRecord* rec = mem.get<ShownRecord>(state.with("shown"));
    // The press or key that opened the menu may still be among this pass's events and must not
    // close it.
    const bool first = rec != nullptr && rec->first_frame == ctx.viewport_drawn_passes(owner.viewport());
    const std::optional<Vec2> press = owner_press(owner.input());
    if (by_focus || (!first && (press || escape_in(owner.input())))) {
        if (press) mem.put(Id::of("popup-dismissed-at", owner.viewport()), *press);
        return end_menu(owner, state, run.escape, {MenuOutcome::Closed, 0, 0});
    }
    return {};
}

}  // namespace kzo::ui::menu
