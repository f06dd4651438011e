/*
 * Lays out, paints and runs a row of tabs above a framed page. `tab_strip` paints the page first,
 * gets one TabSlot per tab from `tab_slots`, then hands the slots to `tab_button`, with the chosen
 * tab last. `tab_slots` keeps the designed places while the untranslated captions fit, and
 * otherwise measures a new row through `tab_layout` and `tab_width_cap`. A click or key leaves its
 * result in the shared Strip, and `tab_strip` returns it without changing the choice itself.
 */
#include "ui/kit/tab_strip.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "i18n/translate.hpp"
#include "ui/kit/access_keys.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/snapped.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/kit/widget_ops.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::ui {

namespace {

using TR = theme::Role;

Rgba8 colour(TR r) {
    return theme::theme_colour(r);
}

// The x values are relative to the strip's origin and not mirrored. `shown` may be a shortened
// form of `translated`; a difference between the two is what turns on the tooltip.
struct TabSlot {
    float hit_left, hit_right, left, right, caption_x;
    std::string shown;
    std::string translated;
};

// Shared by the tabs of one call. It refers to the row's Ui and must not outlive it. `picked`
// stays empty until a tab is clicked or a key moves the choice.
struct Strip {
    Ui& ui;
    Vec2 origin;
    Rect rect;
    Vec2 design;  // the strip's corner in unscrolled design coordinates, for ids
    std::size_t count;
    std::size_t chosen;
    std::optional<std::size_t> picked;
};

// The page starts 20 points down, just under the tabs. On a strip 200 wide the body fills 0 to
// 198, the right line is the column from 197, and the last two columns and the bottom row take the
// tab colour. The lines go on after the body, which would otherwise cover them.
void paint_page(Painter& p, Rect r) {
    const float l = r.min.x, t = r.min.y, m = r.max.x, o = r.max.y;
    fill_rect_snapped(p, {{l, t + 20}, {m - 2, o - 1}}, colour(TR::TabPage));
    const Rgba8 line = colour(TR::HeaderLine);
    fill_rect_snapped(p, {{l, t + 20}, {m - 2, t + 21}}, line);
    fill_rect_snapped(p, {{l, o - 2}, {m - 2, o - 1}}, line);
    fill_rect_snapped(p, {{l, t + 20}, {l + 1, o - 1}}, line);
    fill_rect_snapped(p, {{m - 3, t + 20}, {m - 2, o - 1}}, line);
    fill_rect_snapped(p, {{m - 2, t + 20}, {m, o}}, colour(TR::Tab));
    fill_rect_snapped(p, {{l, o - 1}, {m, o}}, colour(TR::Tab));
}

std::vector<TabSlot> tab_slots(Ui& ui, Rect r, std::span<const TabSpec> tabs) {
    std::vector<TabSlot> slots;
    std::vector<std::string> translated;
    // One caption that is translated or too wide switches the whole row to the measured layout,
    // since moving a single tab would upset its neighbours.
    bool english = true;
    for (const auto& t : tabs) {
        translated.emplace_back(i18n::translate(t.caption));
        // The English places hold their captions in the faces they were drawn for; a wider face lays the
        // tabs out from the captions' widths as a translation does.
        english = english && translated.back() == t.caption &&
                  t.hit_left + 8 + text_width(ui.ctx(), ui_font(), t.caption) <= t.right - 3;
    }
    // An empty list has to leave here, because the layout below reads tabs.front().
    if (english || tabs.empty()) {
        for (const auto& t : tabs) {
            slots.push_back({t.hit_left, t.hit_right, t.left, t.right, t.hit_left + 8, std::string(t.caption),
                             std::string(t.caption)});
        }
        return slots;
    }
    // The limit is the strip's width less 5, shifted by the first hit_left: a strip 190 wide whose
    // first hit_left is 0 has to end by 185. The places come back in the order of the tabs, so the
    // index i serves for both lists.
    const auto places =
        tab_layout(ui, translated, tabs.front().left, (r.max.x - r.min.x) + tabs.front().hit_left - 5);
    for (std::size_t i = 0; i < places.size(); ++i) {
        const auto& pl = places[i];
        const float w = text_width(ui.ctx(), ui_font(), pl.shown);
        // The hit range is 2 wider on each side, as in the designed tabs. The caption is centred,
        // and the floor keeps its offset within the tab whole.
        slots.push_back({pl.left - 2, pl.right + 2, pl.left, pl.right,
                         pl.left + std::floor((pl.right - pl.left - w) / 2), pl.shown, translated[i]});
    }
    return slots;
}

// Right, Left, Home, End on the focused chosen tab; arrows swap under mirroring.
std::optional<std::size_t> keyboard_target(Ui& ui, std::size_t i, std::size_t last) {
    FrameInput& in = ui.input();
    // Under mirroring the next tab stands to the left, so the step changes sign; Home and End keep
    // their meaning.
    const long d = mirror_axis() ? -1 : 1;
    long target = static_cast<long>(i);
    if (in.consume_key({}, Key::Right) > 0) {
        target += d;
    } else if (in.consume_key({}, Key::Left) > 0) {
        target -= d;
    } else if (in.consume_key({}, Key::Home) > 0) {
        target = 0;
    } else if (in.consume_key({}, Key::End) > 0) {
        target = static_cast<long>(last);
    } else {
        return std::nullopt;
    }
    // Right on the last tab is clamped back to the same index and reports no move, though the key
    // has been consumed by then.
    target = std::clamp(target, 0L, static_cast<long>(last));
    if (target == static_cast<long>(i)) return std::nullopt;
    return static_cast<std::size_t>(target);
}

// Built from the design position, so scrolling does not change a tab's identity. `tab_button` and
// the focus request in `tab_strip` must both use it, or the focus would go to an id that no tab
// has.
Id tab_id(const Strip& s, std::size_t i) {
    return Id::of(s.ui.viewport(), "tab-light", sat_i32(s.design.x), sat_i32(s.design.y), i);
}

// x1 is the column of the right line, so the tab reaches to x1 + 1. The top line leaves out both
// end columns and the side lines start one point lower, which leaves the corners without a line.
void paint_tab(Painter& p, float x0, float x1, float top, float bottom, bool chosen, bool hot) {
    const Rgba8 line = colour(TR::HeaderLine);
    fill_rect_snapped(p, {{x0, top}, {x1 + 1, bottom + 1}},
                      colour(chosen ? TR::TabPage
                             : hot  ? TR::TabHot
                                    : TR::Tab));
    fill_rect_snapped(p, {{x0 + 1, top}, {x1, top + 1}}, line);
    fill_rect_snapped(p, {{x0, top + 1}, {x0 + 1, bottom + 1}}, line);
    fill_rect_snapped(p, {{x1, top + 1}, {x1 + 1, bottom + 1}}, line);
    // The row at bottom lies on the page's top line. The chosen tab paints page colour over it
    // between its side lines, so tab and page run together; the others draw the line again over
    // their own fill.
    if (chosen) {
        fill_rect_snapped(p, {{x0 + 1, bottom}, {x1, bottom + 1}}, colour(TR::TabPage));
    } else {
        fill_rect_snapped(p, {{x0, bottom}, {x1 + 1, bottom + 1}}, line);
    }
}

void tab_button(Strip& s, std::size_t i, const TabSlot& slot) {
    Context& ctx = s.ui.ctx();
    const bool chosen = i == s.chosen;
    // The chosen tab takes the wider hit range and starts 2 points higher, which makes it stand
    // out over its neighbours.
    float a = s.origin.x + (chosen ? slot.hit_left : slot.left);
    float b = s.origin.x + (chosen ? slot.hit_right : slot.right);
    if (const auto axis = mirror_axis()) {
        // These are one-point columns, hence the extra 1: with the axis at 400, columns 12 and 72
        // become 387 and 327. Mirroring swaps their order, and the min and max below restore it.
        a = *axis - 1 - a;
        b = *axis - 1 - b;
    }
    const float x0 = std::min(a, b), x1 = std::max(a, b);
    const float top = chosen ? s.rect.min.y : s.rect.min.y + 2, bottom = s.rect.min.y + 20;
    const Id id = tab_id(s, i);
    const Rect face{{x0, top}, {x1 + 1, bottom}};
    Response r = interact_ignoring_enter(s.ui, face, id, {true, true, false, chosen});
    // A shortened caption's whole text is a tooltip over the tab; the tab under it still looks hot.
    bool hot = r.hovered;
    // The tooltip call stands left of the || so that it runs even when the tab is already hot; the
    // other way round it would be skipped.
    if (slot.shown != slot.translated)
        hot = full_text_hover(s.ui, face, "tab-light-label " + std::to_string(i), slot.translated).hovered ||
              hot;
    focus_on_press(ctx, r);
    describe_widget(ctx, r, ui::Role::Tab, slot.translated, true, chosen);
    ctx.access().node(id).pos_in_set =
        std::pair<int, int>{static_cast<int>(i) + 1, static_cast<int>(s.count)};
    if (!chosen && r.clicked()) s.picked = i;
    // Keys are read just for the chosen tab while it has the focus. The subtraction cannot wrap,
    // because a tab being drawn means count is at least 1.
    if (chosen && r.has_focus) {
        if (const auto target = keyboard_target(s.ui, i, s.count - 1)) {
            s.picked = *target;
        }
    }
    Painter p = s.ui.painter();
    paint_tab(p, x0, x1, top, bottom, chosen, hot);
    caption_at(s.ui, s.origin.x + slot.caption_x, s.rect.min.y + (chosen ? 13 : 15), slot.shown,
               colour(TR::Text));
    focus_ring_if_focused(s.ui, r, {{x0 + 2, top + 2}, {x1 - 1, bottom - 2}});
}

}  // namespace

// Takes the widths from narrow to wide and keeps each one while the remaining tabs could all be
// that wide. Widths 40, 60 and 100 in a room of 180: 40 and 60 pass, then 100 + 100 exceeds 180,
// so the cap is 80. An empty list gives infinity.
float tab_width_cap(std::span<const float> widths, float room) {
    std::vector<float> sorted(widths.begin(), widths.end());
    std::ranges::sort(sorted);
    float sum = 0;
    const std::size_t n = sorted.size();
    for (std::size_t i = 0; i < n; ++i) {
        const auto left = static_cast<float>(n - i);
        if (sorted[i] * left + sum > room) return std::floor((room - sum) / left);
        sum += sorted[i];
    }
    return std::numeric_limits<float>::infinity();
}

std::vector<TabPlace> tab_layout(Ui& ui, std::span<const std::string> captions, float left, float right) {
    std::vector<float> natural;
    // The 16 is 8 points of padding on each side of the caption, the same 8 that a designed tab
    // has before its text.
    for (const auto& c : captions) natural.push_back(std::ceil(text_width(ui.ctx(), ui_font(), c)) + 16);
    // The test for empty matters because size() - 1 would wrap round to a huge unsigned number.
    const float gaps = 2 * static_cast<float>(captions.empty() ? 0 : captions.size() - 1);
    const float cap = tab_width_cap(natural, (right - left) - gaps);
    std::vector<TabPlace> out;
    float x = left;
    for (std::size_t i = 0; i < captions.size(); ++i) {
        // With an infinite cap each tab keeps its natural width. The caption is then fitted to the
        // width without its padding.
        const float w = std::isnan(cap) ? natural[i] : std::min(natural[i], cap);
        out.push_back({x, x + w, fit_text(ui.ctx(), ui_font(), captions[i], w - 16)});
        x += w + 2;
    }
    return out;
}

std::optional<std::size_t> tab_strip(Ui& ui, Vec2 origin, Rect rect, std::span<const TabSpec> tabs,
                                     std::size_t chosen) {
    Painter p = ui.painter();
    paint_page(p, rect);
    const auto slots = tab_slots(ui, rect, tabs);
    Ui row = ui.child({rect.min, {rect.max.x, rect.min.y + 20}});
    // `design` is the strip's corner relative to its Ui plus that Ui's id origin, which `tab_id`
    // relies on.
    Strip s{row,         origin, rect,        rect.min - ui.max_rect().min + ui.id_origin(),
            tabs.size(), chosen, std::nullopt};
    for (std::size_t i = 0; i < slots.size(); ++i) {
        if (i != chosen) tab_button(s, i, slots[i]);
    }
    // Drawn after the others because its wider face overlaps theirs by up to 2 points and has to
    // cover their side lines. Its keys are read last too, so a key move replaces a click from the
    // same pass. A chosen index past the end draws no tab as chosen.
    if (chosen < slots.size()) tab_button(s, chosen, slots[chosen]);
    if (s.picked) {
        // Only the chosen tab keeps the focus; the frame is drawn again with the pick chosen, so the focus
        // given to it now is not dropped at the end of the pass.
        ui.ctx().request_focus(tab_id(s, *s.picked));
        if (!ui.ctx().discard_requested()) ui.ctx().request_discard("tab picked");
    }
    return s.picked;
}

}  // namespace kzo::ui
