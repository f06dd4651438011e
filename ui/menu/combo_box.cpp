/*
 * Draws a drop-down list control and works out, pass by pass, which item is chosen. The open flag
 * and the recently typed letters stay in the context's memory, while the current index comes in
 * with each call and goes back as a result. A pass of combo_box has a fixed order: click, keys on
 * the closed box, accessibility requests, the face, then the open list. A later source replaces
 * the result of an earlier one, so a pick in the list wins.
 */
#include "ui/menu/combo_box.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "i18n/translate.hpp"
#include "ui/kit/access_keys.hpp"
#include "ui/kit/controls/button_face.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/kit/widget_ops.hpp"
#include "ui/menu/menu_labels.hpp"
#include "ui/menu/popup_menu.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::ui::menu {

namespace {

using TR = theme::Role;

// The letters of a running search, already in lower case. `at` is renewed whenever text is added,
// so the time limit counts from the last letter, not the first.
struct Typed {
    std::string text;
    double at = 0;
};

// Shared by the helpers during one combo_box call; it holds a reference and a view of the caller's
// items, so it must not outlive that call. `shown` is already mirrored.
struct Combo {
    Ui& ui;
    Rect shown;
    std::span<const std::string_view> items;
    std::size_t current;
    bool enabled;
    Id id, button;
    std::string list_key;
};

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Drops the click that just closed this combo's list, so it does not open it again.
void popup_click_guard(Context& ctx, ViewportId vp, Response& r) {
    // The point is stored per window. A click outside this combo leaves it in place; a click on
    // the combo uses it up, so the next click can open the list again.
    const Id key = Id::of("popup-dismissed-at", vp);
    const auto* at = ctx.memory().get<Vec2>(key);
    if (at == nullptr || !r.clicked_by[0] || !r.rect.contains(*at)) return;
    ctx.memory().remove(key);
    r.clicked_by[0] = false;
}

std::optional<std::size_t> typed_search(Combo& c) {
    FrameInput& in = c.ui.input();
    const Modifiers m = in.modifiers();
    if (m.alt || m.ctrl || m.super) return std::nullopt;
    std::string typed;
    for (const auto& ev : in.events()) {
        const auto* t = std::get_if<Event::Text>(&ev.what);
        if (t == nullptr) continue;
        const std::string_view u = t->utf8;
        for (std::size_t i = 0; i < u.size(); ++i) {
            const auto ch = static_cast<unsigned char>(u[i]);
            // The second control block, U+0080..U+009F, is C2 80..C2 9F in UTF-8.
            const bool c1 = ch == 0xC2 && i + 1 < u.size() && static_cast<unsigned char>(u[i + 1]) <= 0x9F;
            if (c1) {
                ++i;
            } else if (ch >= 0x20 && ch != 0x7F) {
                typed += u[i];
            }
        }
    }
    // all_of is also true for an empty string, so this returns both when nothing was typed and
    // when only spaces were. A space counts only if other characters arrive in the same pass.
    if (std::ranges::all_of(typed, [](char ch) { return ch == ' '; })) return std::nullopt;
    const Id key = c.id.with("typed");
    const double now = in.time();
    const Typed* old = c.ui.ctx().memory().get<Typed>(key);
    // A gap of more than 1.0 starts a new search; within it the letters add up, so "s" then "a"
    // searches for "sa".
    std::string buffer = old != nullptr && now - old->at <= 1.0 ? old->text : std::string{};
    buffer += lower(typed);
    c.ui.ctx().memory().put(key, Typed{buffer, now});
    // Pressing one letter again steps through the items that begin with it: "bb" searches for "b"
    // from the item after the current one. A longer word such as "ba" starts at the current item,
    // which stays chosen while it matches.
    const bool repeated = std::ranges::all_of(buffer, [&](char ch) { return ch == buffer.front(); });
    const std::string needle = repeated ? buffer.substr(0, 1) : buffer;
    const std::size_t n = c.items.size(), start = repeated ? c.current + 1 : c.current;
    for (std::size_t i = 0; i < n; ++i) {
        // The wrap tries each item once: with 3 items and start 3 the order is 0, 1, 2, so current
        // item 2 comes last.
        const std::size_t at = (start + i) % n;
        if (lower(i18n::translate(c.items[at])).starts_with(needle)) return at;
    }
    return std::nullopt;
}

// Alt+Down or F4 opens; Down, Up, Home and End step; typing searches.
std::optional<std::size_t> closed_keys(Combo& c, bool& open) {
    Context& ctx = c.ui.ctx();
    FrameInput& in = c.ui.input();
    // Needs at least one item, or `count - 1` would wrap round to a huge index; combo_box checks
    // this before the call.
    const std::size_t count = c.items.size(), last = count - 1;
    if (in.consume_key({.alt = true}, Key::Down) > 0 || in.consume_key({}, Key::F4) > 0) {
        open = true;
        // The list runs later in this same pass, so its keyboard position is stored now: the
        // current item, or the last one if the index lies past the end.
        ctx.memory().put(popup_id(c.list_key).with("kb"), MenuKeyboardState{std::min(c.current, last), {}});
        show_keyboard_cues(ctx);
        return std::nullopt;
    }
    std::optional<std::size_t> nav;
    if (in.consume_key({}, Key::Down) > 0) {
        nav = std::min(c.current + 1, last);
    } else if (in.consume_key({}, Key::Up) > 0) {
        // Zero is handled apart because `current - 1` on an unsigned 0 would wrap, and Up would
        // jump to the last item.
        nav = c.current == 0 ? 0 : std::min(c.current - 1, last);
    } else if (in.consume_key({}, Key::Home) > 0) {
        nav = 0;
    } else if (in.consume_key({}, Key::End) > 0) {
        nav = last;
    }
    const std::optional<std::size_t> found = typed_search(c);
    return nav ? nav : found;
}

// Set-value picks the item by its translation or source text; expand and collapse open and close.
std::optional<std::size_t> access_requests(Combo& c, bool& open) {
    std::optional<std::size_t> picked;
    bool expand = false, collapse = false;
    for (const auto& ev : c.ui.input().events()) {
        const auto* a = std::get_if<Event::Access>(&ev.what);
        if (a == nullptr || a->target != c.button) continue;
        if (a->action == AccessAction::Expand) expand = true;
        if (a->action == AccessAction::Collapse) collapse = true;
        if (a->action != AccessAction::SetValue) continue;
        std::string_view v = a->value;
        while (!v.empty() && std::isspace(static_cast<unsigned char>(v.front()))) v.remove_prefix(1);
        while (!v.empty() && std::isspace(static_cast<unsigned char>(v.back()))) v.remove_suffix(1);
        for (std::size_t i = 0; i < c.items.size() && !picked; ++i)
            if (i18n::translate(c.items[i]) == v || c.items[i] == v) picked = i;
    }
    // Applied after the loop, so a collapse wins over an expand in the same pass, whatever their
    // order.
    if (expand) open = true;
    if (collapse) open = false;
    return picked;
}

void paint_face(Combo& c, const Response& r, bool open, std::span<const IconSpec> icons,
                const std::string& label) {
    Context& ctx = c.ui.ctx();
    WidgetState state = !c.enabled                        ? WidgetState::Disabled
                        : r.contains_pointer && r.down_on ? WidgetState::Pressed
                        : r.hovered                       ? WidgetState::Hot
                                                          : WidgetState::Normal;
    if (open && (state == WidgetState::Normal || state == WidgetState::Hot)) state = WidgetState::Open;
    const ButtonKind kind = c.enabled ? ButtonKind::Normal : ButtonKind::Disabled;
    Painter p = c.ui.painter();
    paint_button_face(p, c.shown, kind, state,
                      button_fill_colour(kind, state, theme::active_palette(), current_button_style()),
                      ButtonShape::Menu);
    const bool rtl = mirror_axis().has_value();
    const Rgba8 text = theme::theme_colour(c.enabled ? TR::Text : TR::TextDisabled);
    const Rect s = c.shown;
    const bool icon = c.current < icons.size();
    if (icon) {
        const float top = s.min.y + std::floor((s.height() - 16) / 2);
        // The rectangle is already mirrored but offsets inside it are not, so the right-to-left
        // side is worked out by hand here and below.
        const float left = rtl ? s.max.x - 5 - 16 : s.min.x + 5;
        paint_icon(c.ui, p, icons[c.current], {{left, top}, {left + 16, top + 16}});
    }
    const float inset = 5 + (icon ? 21 : 0);
    // 24 is kept free for the insets and the chevron, 21 for the icon and its gap. A face 120 wide
    // with an icon leaves 75 for text, from 26 to 101; the chevron starts at 107.
    const std::string fitted = fit_text(ctx, ui_font(), label, s.width() - 24 - (icon ? 21 : 0));
    auto block = layout_text(ctx, ui_font(), fitted, text);
    const float x = rtl ? s.max.x - inset - block->rect.width() : s.min.x + inset;
    paint_text_block(ctx, p, x, s.min.y + 13, block, text);
    if (fitted != label && !open) full_text_hover(c.ui, s, "combo-light-label", label);
    const float cx = rtl ? s.min.x + 5 : s.max.x - 13, cy = s.min.y + 8;
    const Vec2 chevron[] = {{cx, cy}, {cx + 4, cy + 4}, {cx + 8, cy}};
    p.polyline(chevron, {1.2f, theme::theme_colour(c.enabled ? TR::Chevron : TR::ChevronDisabled)});
    focus_ring_if_focused(c.ui, r, {{s.min.x + 3, s.min.y + 3}, {s.max.x - 3, s.max.y - 3}});
}

// The open list; returns the chosen index, and clears `open` when the list ended.
std::optional<std::size_t> run_list(Combo& c, std::span<const IconSpec> icons, bool& open) {
    Context& ctx = c.ui.ctx();
    std::vector<MenuEntry> entries;
    entries.reserve(c.items.size());
    for (std::size_t i = 0; i < c.items.size(); ++i) {
        // A single '&' in a menu label marks an access key, so "R&D" goes in as "R&&D" to show as
        // written.
        std::string shown;
        for (char ch : i18n::translate(c.items[i]))
            shown += ch == '&' ? std::string("&&") : std::string(1, ch);
        entries.push_back(MenuEntry::radio(intern_str(shown), i, i == c.current));
    }
    MenuHooks hooks;
    if (!icons.empty()) {
        hooks.icon = [icons](std::uint64_t a) -> std::optional<MenuIcon> {
            if (a >= icons.size()) return std::nullopt;
            return MenuIcon(
                [spec = icons[a]](Ui& ui, Painter& p, Rect r, Rgba8) { paint_icon(ui, p, spec, r); });
        };
    }
    const Vec2 at{mirror_axis() ? c.shown.max.x : c.shown.min.x, c.shown.max.y};
    const MenuOutcome out = popup_menu(c.ui, MenuMode::DropDown, c.list_key, at, entries, hooks);
    // Removed only after the menu has seen it: an Enter that picks an item must not also reach the
    // dialog's default button. The hold below covers the passes in which the list stays open.
    consume_key_press(ctx, Key::Enter, c.ui.viewport());
    const bool ended = out.state == MenuOutcome::Picked || out.state == MenuOutcome::Closed;
    hold_dialog_keys_for_list(ctx, !ended);
    if (!ended) return std::nullopt;
    open = false;
    ctx.request_focus(c.button);
    if (out.state == MenuOutcome::Picked) return static_cast<std::size_t>(out.action);
    return std::nullopt;
}

int enter_count(const FrameInput& in) {
    return static_cast<int>(std::ranges::count_if(in.arrived(), [](const Event& ev) {
        const auto* k = std::get_if<Event::KeyE>(&ev.what);
        return k != nullptr && k->pressed && k->key == Key::Enter;
    }));
}

}  // namespace

Id combo_id(const Ui& ui, std::string_view key) {
    return Id::of(ui.viewport(), std::string_view("combo-light"), key);
}

std::string combo_list_key(Id combo) {
    // Four hex digits and the closing null fit in 8 bytes: the mask keeps the low 16 bits, so
    // 0x12ABCD gives "combo-light-ABCD".
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(combo.v & 0xFFFF));
    return std::string("combo-light-") + buf;
}

namespace {

struct OpenAsked {
    std::mutex mutex;
    std::optional<std::string> key;
};
OpenAsked& open_asked() {
    // Process-wide: the test mode asks by key for whichever window draws that box next.
    static OpenAsked asked;
    return asked;
}

// Compares and clears under one lock, so a request opens one box only; a different key leaves it
// waiting.
bool take_open_asked(std::string_view key) {
    OpenAsked& asked = open_asked();
    std::lock_guard lock(asked.mutex);
    if (!asked.key || *asked.key != key) return false;
    asked.key.reset();
    return true;
}

}  // namespace

void ask_combo_open(std::string_view key) {
    OpenAsked& asked = open_asked();
    std::lock_guard lock(asked.mutex);
    asked.key = std::string(key);
}

ComboResult combo_box(Ui& ui, Rect r, std::span<const std::string_view> items,
                      std::span<const IconSpec> icons, std::size_t current, bool enabled,
                      std::string_view key) {
    Context& ctx = ui.ctx();
    const Id id = combo_id(ui, key);
    Combo c{ui, mirror(r), items, current, enabled, id, id.with("button"), combo_list_key(id)};
    // Enter never activates the combo: it stays free for the dialog's default button.
    Response resp =
        interact_ignoring_enter(ui, c.shown, c.button, enabled ? Sense::button() : Sense::hover_only());
    release_focus_if_disabled(ctx, c.button, enabled);
    popup_click_guard(ctx, ui.viewport(), resp);
    focus_on_press(ctx, resp);
    if (resp.has_focus) ctx.lock_focus_keys(c.button, FocusLock{false, true, false});
    if (enabled && take_open_asked(key)) ctx.memory().put(id, true);
    // A disabled box counts as closed, and that is stored at the end, so its list does not spring
    // open when the box is enabled again.
    bool open = ctx.memory().get_or<bool>(id, false) && enabled;
    // Relies on the guard above having dropped the closing click. In a pass with an Enter press
    // nothing toggles the list.
    if ((resp.keyboard_activated || resp.clicked_by[0]) && enter_count(ui.input()) == 0) open = !open;
    ComboResult result{false, current};
    if (!items.empty() && enabled && ctx.focused() == c.button && !open) {
        if (auto next = closed_keys(c, open)) result = {*next != current, *next};
    }
    const std::string label = current < items.size() ? std::string(i18n::translate(items[current])) : "";
    if (enabled) {
        if (auto picked = access_requests(c, open)) result = {*picked != current, *picked};
    }
    AccessNode& node = ctx.access().node(c.button);
    node.role = Role::ComboBox;
    node.label = label;
    node.enabled = enabled;
    node.bounds = resp.rect;
    node.expanded = open;
    paint_face(c, resp, open, icons, label);
    // Tested afresh, since keys or an accessibility request may have changed `open`. run_list may
    // clear it, so the flag is stored only after this.
    if (open) {
        if (auto picked = run_list(c, icons, open)) result = {*picked != current, *picked};
    }
    ctx.memory().put(id, open);
    // The face of this pass still shows the old choice.
    if (result.changed) ctx.request_repaint();
    return result;
}

}  // namespace kzo::ui::menu
