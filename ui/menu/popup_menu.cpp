/*
 * Holds the calculations behind the popup menu: window keys, level sizes, placement on the
 * monitor, keyboard stepping, access letters, the pointer's safe triangle and the accessible
 * title. They keep no state between calls, so the same arguments, language and fonts give the same
 * answer. measure_menu yields the size that place_popup then fits into the work area. Labels are
 * translated before they are measured or searched for an access letter.
 */
#include "ui/menu/popup_menu.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <variant>

#include "ui/host/system_dialogs.hpp"
#include "ui/kit/access_keys.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/menu/menu_labels.hpp"
#include "ui/menu/menu_level.hpp"
#include "ui/menu/menu_mirror.hpp"

namespace kzo::ui::menu {

Id popup_id(std::string_view name) {
    return Id::of(std::string_view("popup-sub"), name).non_zero();
}

// The depth is part of the key, so a menu and its submenu get separate windows under one name.
ViewportId menu_window_id(std::string_view name, std::size_t depth) {
    return Id::of(std::string_view("menu"), name, depth);
}

// One icon widens the column for the whole level, so captions stay aligned; Submenu entries are
// not asked for one.
float caption_column(std::span<const MenuEntry> entries, const MenuHooks& hooks) {
    if (!hooks.icon) return 38;
    for (const auto& e : entries) {
        if ((e.kind == EntryKind::Action || e.kind == EntryKind::Radio) && hooks.icon(e.action)) return 60;
    }
    return 38;
}

namespace {

float entry_width(Context& ctx, const MenuEntry& e, const MenuHooks& hooks) {
    const std::string plain = parse_access_key(tr_ctx("menu", e.label)).plain;
    if (e.kind == EntryKind::Submenu) {
        // Compares the untranslated label, so the match holds in any interface language.
        if (e.label == "&Font") return menu_label_width(ctx, plain, font_caption_font());
        return menu_label_width(ctx, plain);
    }
    std::optional<FontId> font = hooks.font ? hooks.font(e.action) : std::nullopt;
    if (hooks.shortcut) {
        if (auto key = hooks.shortcut(e.action)) {
            return menu_label_width(ctx, strip_shortcut_hint(plain), font) + 28 +
                   std::ceil(text_width(ctx, menu_font(), tr_key(*key)));
        }
    }
    return menu_label_width(ctx, plain, font);
}

}  // namespace

// Two actions and a separator are 6 + 22 + 22 + 9 = 59 high. If the widest entry is 100 and there
// are no icons, the width is 100 + 38 + 30 = 168, or 186 when a Submenu entry is present.
Vec2 measure_menu(Context& ctx, std::span<const MenuEntry> entries, const MenuHooks& hooks) {
    if (entries.empty()) return {68, 6};
    float widest = 0, height = 6;
    bool has_sub = false;
    for (const auto& e : entries) {
        if (e.kind == EntryKind::Separator) {
            height += 9;
            continue;
        }
        height += 22;
        has_sub = has_sub || e.kind == EntryKind::Submenu;
        widest = std::max(widest, entry_width(ctx, e, hooks));
    }
    return {widest + caption_column(entries, hooks) + (has_sub ? 48 : 30), height};
}

Vec2 place_popup(std::optional<Rect> work, Vec2 at, Vec2 size, std::optional<Rect> anchor, bool rtl) {
    if (!work) return {rtl ? at.x - size.x : at.x, at.y};
    float x = at.x, y = at.y;
    if (!rtl) {
        // With a right edge of 1000, a 200-wide level at 950 would end at 1150, so it flips to
        // 750. With an anchor starting at 700 it goes to 504, overlapping the anchor by 4.
        if (x + size.x > work->max.x) x = anchor ? anchor->min.x - size.x + 4 : x - size.x;
    } else {
        x = x - size.x;
        if (x < work->min.x) x = anchor ? anchor->max.x - 4 : at.x;
    }
    // An anchored level slides up to end at the work area's bottom; one without an anchor flips
    // above the point.
    if (y + size.y > work->max.y) y = anchor ? work->max.y - size.y : y - size.y;
    if (rtl && !std::isnan(work->max.x)) x = std::min(x, work->max.x - size.x);
    // The left and top limits come last, so a level larger than the work area keeps its top left
    // corner visible. A NaN edge sets no limit.
    if (!std::isnan(work->min.x)) x = std::max(x, work->min.x);
    if (!std::isnan(work->min.y)) y = std::max(y, work->min.y);
    return {x, y};
}

std::optional<std::size_t> next_lit_entry(std::span<const MenuEntry> entries,
                                          std::optional<std::size_t> current, int step) {
    const auto n = static_cast<long>(entries.size());
    if (n == 0) return std::nullopt;
    // Without a valid current entry the walk starts just outside the list, so step 1 lands on the
    // first entry and step -1 on the last. Disabled entries can be lit too.
    long at = current && *current < entries.size() ? static_cast<long>(*current) : (step > 0 ? -1 : n);
    for (long i = 0; i < n; ++i) {
        // The second remainder keeps the index non-negative: from 0 by -1 among 3 entries gives
        // (-1 + 3) % 3 = 2.
        at = ((at + step) % n + n) % n;
        if (entries[static_cast<std::size_t>(at)].kind != EntryKind::Separator)
            return static_cast<std::size_t>(at);
    }
    return std::nullopt;
}

std::optional<std::size_t> find_access_entry(std::span<const MenuEntry> entries, std::string_view letter) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const MenuEntry& e = entries[i];
        if (e.kind == EntryKind::Separator || !e.enabled) continue;
        if (access_key_of(tr_ctx("menu", e.label)) == std::optional<std::string>(std::string(letter)))
            return i;
    }
    return std::nullopt;
}

// The pointer is inside when the three cross products share a sign, whichever way the corners
// wind. Anchor (0,0), submenu x 100 to 200 and y 0 to 100, pointer (50,25) give 2500, 5000 and
// 2500, so it is inside. The tolerance h is about one point of slack along the upper side.
bool in_submenu_triangle(Vec2 a, Vec2 p, Rect sub) {
    const float edge = a.x <= (sub.min.x + sub.max.x) / 2 ? sub.min.x : sub.max.x;
    const Vec2 e0{edge, sub.min.y}, e1{edge, sub.max.y};
    auto cross = [](Vec2 u, Vec2 v) { return u.x * v.y - u.y * v.x; };
    const float c1 = cross(e0 - a, p - a), c2 = cross(e1 - e0, p - e0), c3 = cross(a - e1, p - e1);
    const float h = std::max(1.0f, std::hypot(e0.x - a.x, e0.y - a.y));
    return (c1 >= -h && c2 >= -h && c3 >= -h) || (c1 <= h && c2 <= h && c3 <= h);
}

std::optional<std::string> popup_menu_title(MenuMode mode, std::string_view name) {
    static constexpr std::string_view kCaptions[] = {"&Tasks", "&File", "&Downloads", "&View", "&Help"};
    if (mode != MenuMode::Bar || !name.starts_with("menu-")) return std::nullopt;
    std::string_view digits = name.substr(5);
    // from_chars takes no plus sign, so one is dropped here; "menu-+1" then names the same menu as
    // "menu-1".
    if (digits.starts_with('+')) digits.remove_prefix(1);
    if (digits.empty() || !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    unsigned index = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
    // Too many digits make from_chars report an error, and an index past the last caption gives no
    // title either.
    if (ec != std::errc{} || end != digits.data() + digits.size() || index >= 5) return std::nullopt;
    return parse_access_key(tr_ctx("menubar", kCaptions[index])).plain;
}

}  // namespace kzo::ui::menu
