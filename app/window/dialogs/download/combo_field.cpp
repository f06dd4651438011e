/*
 * Builds an editable combo out of a text box, an arrow button and a popup menu that the caller
 * runs as separate steps on the same field rectangle. Rectangles arrive in design coordinates and
 * are mirrored here for right-to-left layouts. The caller keeps the text and the open flag; the
 * only state stored here is whether the box had the focus, kept in the context's memory.
 * history_key_step has to run before combo_edit_box, and combo_edit_id gives it the box's id in
 * advance.
 */
#include "app/window/dialogs/download/combo_field.hpp"

#include <algorithm>
#include <vector>

#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/download/dialog_shell.hpp"
#include "platform/text/text.hpp"
#include "ui/kit/controls/text_box.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/menu/menu_entry.hpp"
#include "ui/menu/menu_labels.hpp"
#include "ui/menu/popup_menu.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {

namespace {

using TR = theme::Role;

// Expects a rectangle that is already mirrored and only picks the side: a field from 0 to 200 has
// its arrow zone at 180 to 199, or at 1 to 21 when mirrored.
Rect arrow_zone(Rect shown) {
    if (mirror_axis()) return {{shown.min.x + 1, shown.min.y + 1}, {shown.min.x + 21, shown.max.y - 1}};
    return {{shown.max.x - 20, shown.min.y + 1}, {shown.max.x - 1, shown.max.y - 1}};
}

void paint_combo_arrow(Painter& p, Rect shown) {
    const float x0 = (mirror_axis() ? shown.min.x + 1 : shown.max.x - 20) + 6;
    const float y0 = shown.min.y + 8.5f;
    const Vec2 v[] = {{x0, y0}, {x0 + 4, y0 + 4}, {x0 + 8, y0}};
    p.polyline(v, {1.2f, theme::theme_colour(TR::Chevron)});
}

std::size_t characters(std::string_view text) {
    // In UTF-8 every byte of the form 10xxxxxx continues a character, so counting the other bytes
    // counts characters: "é" is two bytes and counts once.
    return static_cast<std::size_t>(std::ranges::count_if(text, [](char c) { return (c & 0xC0) != 0x80; }));
}

// The byte offset of character `n`.
std::size_t offset_of(std::string_view text, std::size_t n) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((text[i] & 0xC0) == 0x80) continue;
        if (seen++ == n) return i;
    }
    // Reached when the text has n characters or fewer, so the result is a valid substr position in
    // any case.
    return text.size();
}

Rect inner_box(Rect r) {
    // combo_edit_box and combo_edit_id must both use this rectangle, or the id worked out in
    // advance would not be that of the box.
    return mirror(Rect{{r.min.x + 3, r.min.y}, {r.max.x - 20, r.max.y}});
}

}  // namespace

Response combo_edit_box(Ui& ui, Rect r, std::string& text) {
    Context& ctx = ui.ctx();
    const Rect shown = mirror(r);
    // The key is the field's position in whole points, so two fields of one window must not start
    // at the same point.
    const Id remembered = Id::of("combo-edit-focus", ui.viewport(), static_cast<std::int64_t>(r.min.x),
                                 static_cast<std::int64_t>(r.min.y));
    const bool had = ctx.memory().get_or<bool>(remembered, false);
    Painter p = ui.painter();
    paint_field_frame(p, shown, FieldState::Normal);
    // The glow is painted before the box runs and so uses the focus of the pass before. When the
    // box then reports a change, it is stored and another pass is requested to paint it.
    if (had) paint_field_focus(p, shown);
    paint_combo_arrow(p, shown);
    Response box = text_box(ui, inner_box(r), text, true, false, 2, BoxReading::LeftToRight);
    if (box.has_focus != had) {
        ctx.memory().put(remembered, box.has_focus);
        ctx.request_repaint();
    }
    return box;
}

Response combo_arrow_button(Ui& ui, Rect field, std::string_view id, bool open) {
    Context& ctx = ui.ctx();
    const Rect zone = arrow_zone(mirror(field));
    // The press that closed the list lands here too: it closes, it does not open again.
    const Response r = suppress_dismissing_click(
        ctx.interact(ui, zone, Id::of("combo-arrow", ui.viewport(), id), Sense{true, true, false, false}),
        ui);
    Painter p = ui.painter();
    const float radius = theme::theme_size(theme::Size::Radius);
    if ((r.down_on && r.contains_pointer) || open)
        p.rect(zone, Radii::all(static_cast<std::uint8_t>(radius)),
               theme::theme_colour(TR::ComboArrowPressed));
    else if (r.hovered)
        p.rect(zone, Radii::all(static_cast<std::uint8_t>(radius)), theme::theme_colour(TR::ComboArrowHot));
    // The highlight fills the zone over the arrow that combo_edit_box painted, so the arrow is
    // drawn again on top.
    paint_combo_arrow(p, mirror(field));
    return r;
}

bool combo_open_keys(Ui& ui, const Response& field) {
    if (!field.has_focus) return false;
    FrameInput& in = ui.input();
    return in.consume_key({.alt = true}, Key::Down) > 0 || in.consume_key({}, Key::F4) > 0;
}

std::optional<std::size_t> history_key_step(Ui& ui, Id field, std::size_t count, bool found,
                                            std::size_t current) {
    Context& ctx = ui.ctx();
    if (ctx.focused() != field || count == 0) return std::nullopt;
    ctx.lock_focus_keys(field, FocusLock{.vertical_arrows = true});
    FrameInput& in = ui.input();
    // Index 0 is the newest entry. With three entries, Down from 1 gives 2 and from 2 stays at 2;
    // Up from 2 gives 1 and from 0 stays at 0.
    if (in.consume_key({}, Key::Down) > 0) return found ? std::min(current + 1, count - 1) : 0;
    if (in.consume_key({}, Key::Up) > 0) return found && current > 0 ? current - 1 : 0;
    return std::nullopt;
}

Id combo_edit_id(const Ui& ui, Rect r) {
    return text_box_id(ui, inner_box(r));
}

std::string combo_entry_text(std::string_view entry) {
    const std::size_t n = characters(entry);
    if (n <= 72) return std::string(entry);
    // Both cuts are made at character offsets, so no multi-byte character is split. An entry of
    // 100 characters loses the middle 28.
    return std::string(entry.substr(0, offset_of(entry, 36))) + "\u2026" +
           std::string(entry.substr(offset_of(entry, n - 36)));
}

std::optional<std::size_t> combo_list_popup(Ui& ui, std::string_view id, Rect anchor,
                                            std::span<const std::string> items, std::string_view placeholder,
                                            bool& open) {
    std::vector<menu::MenuEntry> entries;
    const std::size_t shown = std::min(items.size(), kComboListItems);
    for (std::size_t i = 0; i < shown; ++i) {
        std::string label;
        // A single "&" in a menu label marks an access key, so each one in an address is doubled
        // to show as itself.
        for (char c : combo_entry_text(items[i])) label += c == '&' ? std::string("&&") : std::string(1, c);
        // The action is the item's index. The list shows the first items in order, so a pick is a
        // valid index into items.
        entries.push_back(menu::MenuEntry::item(menu::intern_str(label), i));
    }
    if (entries.empty()) entries.push_back(menu::MenuEntry::item(menu::intern_str(placeholder), 0, false));
    const Rect a = mirror(anchor);
    const Vec2 at{mirror_axis() ? a.max.x : a.min.x, a.max.y};
    const menu::MenuOutcome out =
        menu::popup_menu(ui, menu::MenuMode::DropDown, "drop-" + std::string(id), at, entries);
    if (out.state == menu::MenuOutcome::Picked) {
        open = false;
        // With no items the one entry is the placeholder, whose action 0 must not be returned as
        // an index.
        if (shown == 0) return std::nullopt;
        return static_cast<std::size_t>(out.action);
    }
    if (out.state == menu::MenuOutcome::Closed) open = false;
    return std::nullopt;
}

}  // namespace kzo::window
