/*
 * Lays out, paints and reads the two rows of page tabs, and paints the frame parts that the pages
 * share. options_tabs takes the window-wide keys, lays out both rows afresh and paints from back
 * to front: the back row, the rest of the front row, the panel, then the chosen tab over the
 * panel's edge. A pick is only returned; the caller has to store it as the new page. Page numbers
 * and places in the tab order are two different numberings, joined by app::kOptionsPageOrder.
 * Layout runs left to right, and positions are mirrored just before painting.
 */
#include "app/window/dialogs/options/options_tabs.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>
#include <string>

#include "app/core/view/options.hpp"
#include "app/window/base/window_namespace.hpp"
#include "i18n/translate.hpp"
#include "ui/icons/svg_icons.hpp"
#include "ui/kit/access_keys.hpp"
#include "ui/kit/controls/check_box.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/snapped.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/kit/widget_ops.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {

namespace {

using TR = theme::Role;

// The 411 between them is the room shared out among six tabs. options_tab also compares with
// kRowLeft to tell the leftmost tab.
constexpr float kRowLeft = 8, kRowRight = 419;

// The numbers are the page numbers that draw_page switches on, not places in the row: Remote is
// page 11 yet stands here. in_first_row has to list the same pages.
constexpr OptionsTabRow kFirstRow{
    {{"General", 0}, {"File types", 1}, {"Save to", 2}, {"Downloads", 3}, {"Connection", 4}, {"Remote", 11}}};
constexpr OptionsTabRow kSecondRow{{{"Proxy / Socks", 5},
                                    {"Sites Logins", 6},
                                    {"Accounts", 7},
                                    {"Sounds", 8},
                                    {"Regional", 9},
                                    {"Archives", 10}}};

Rgba8 colour(TR r) {
    return theme::theme_colour(r);
}

// Must agree with kFirstRow. If a page were counted to the wrong row, options_tabs would not find
// it in the front row and no tab would be raised.
bool in_first_row(std::size_t page) {
    return page < 5 || page == 11;
}

std::size_t order_place(std::size_t page) {
    // A page that is not in the order counts as place 0, so the keys step on from the first tab.
    const auto it = std::ranges::find(app::kOptionsPageOrder, page);
    return it == app::kOptionsPageOrder.end() ? 0
                                              : static_cast<std::size_t>(it - app::kOptionsPageOrder.begin());
}

// Our x turned into the window's (mirrored about the window's axis in right-to-left layout).
std::pair<float, float> shown_span(float a, float b) {
    // Mirroring swaps the two ends, so they are sorted again: if 8 and 76 turn into 420 and 352,
    // the result is 352 and 420. Painting relies on the first being the smaller.
    if (!mirror_axis()) return {a, b};
    const float ma = mirror_x(a), mb = mirror_x(b);
    return {std::min(ma, mb), std::max(ma, mb)};
}

// Passed through all the options_tab calls of one strip. If picked is still empty at the end, no
// tab was clicked or reached with the arrow keys.
struct TabPass {
    Ui& ui;
    Vec2 o;
    std::optional<std::size_t> picked;
};

// Right and Left (swapped right to left), Home and End on the focused tab: a place in the tab order.
std::optional<std::size_t> arrow_place(Ui& ui, std::size_t place) {
    FrameInput& in = ui.input();
    // In right-to-left layout the next place lies to the left, so Right has to lower the place and
    // Left to raise it.
    const long step = mirror_axis() ? -1 : 1;
    long to = static_cast<long>(place);
    if (in.consume_key({}, Key::Right) > 0) {
        to += step;
    } else if (in.consume_key({}, Key::Left) > 0) {
        to -= step;
    } else if (in.consume_key({}, Key::Home) > 0) {
        to = 0;
    } else if (in.consume_key({}, Key::End) > 0) {
        to = 11;
    } else {
        return std::nullopt;
    }
    // The arrows stop at the ends, unlike Ctrl+Tab, which wraps. Right on place 11 gives 12, is
    // clamped back to 11 and so counts as no move, though the key has been taken from the input.
    to = std::clamp(to, 0L, 11L);
    if (to == static_cast<long>(place)) return std::nullopt;
    return static_cast<std::size_t>(to);
}

// Built from the page and not from the position, so a tab keeps its id, and with it the focus,
// when its row moves between back and front.
Id tab_id(std::size_t page) {
    return Id::of("opt-tab", page);
}

// All four edges are inclusive, hence the added 1 on the far sides. The top line stops short of
// both corners, which keep the fill colour, and there is no bottom line, so the chosen tab can
// open into the panel.
void paint_tab(Painter& p, float l, float r, float top, float bottom, bool chosen, bool hot) {
    fill_rect_snapped(p, {{l, top}, {r + 1, bottom + 1}},
                      colour(chosen ? TR::TabPage
                             : hot  ? TR::TabHot
                                    : TR::Tab));
    const Rgba8 line = colour(TR::HeaderLine);
    fill_rect_snapped(p, {{l + 1, top}, {r, top + 1}}, line);
    fill_rect_snapped(p, {{l, top + 1}, {l + 1, bottom + 1}}, line);
    fill_rect_snapped(p, {{r, top + 1}, {r + 1, bottom + 1}}, line);
}

void options_tab(TabPass& t, const OptionsTab& tab, float top, float baseline, bool chosen) {
    Context& ctx = t.ui.ctx();
    float left = tab.left, right = tab.right, bottom = top + 17;
    // The raised tab grows to meet the panel: the leftmost goes from 8 to 6 and the last from 419
    // to 421, which are the panel's own edges. Bottom 45 is the row of the panel's top line, which
    // the tab's fill then covers.
    if (chosen) {
        left -= tab.left <= kRowLeft ? 2 : 1;
        right += 2;
        bottom = 45;
    }
    const auto [l, r] = shown_span(t.o.x + left, t.o.x + right);
    const float y0 = t.o.y + top, y1 = t.o.y + bottom;
    const Id id = tab_id(tab.page);
    const Response resp =
        interact_ignoring_enter(t.ui, {{l, y0}, {r + 1, y1 + 1}}, id, {true, true, false, chosen});
    focus_on_press(ctx, resp);
    const std::string translated(i18n::translate(tab.label));
    describe_widget(ctx, resp, Role::Tab, translated, true, chosen);
    const std::size_t place = order_place(tab.page);
    // Counted over both rows and from one, so place 0 is told to assistive tools as 1 of 12.
    ctx.access().node(id).pos_in_set = std::pair<int, int>{static_cast<int>(place) + 1, 12};
    // A click on the tab already chosen is no pick, so the page is not set again.
    if (!chosen && resp.clicked()) t.picked = tab.page;
    if (chosen && resp.has_focus) {
        if (const auto to = arrow_place(t.ui, place)) {
            t.picked = app::kOptionsPageOrder[*to];
            // Only the chosen tab takes the focus: the frame is drawn again with the pick chosen, so the
            // focus given to it now is not dropped at the end of the pass.
            ctx.request_focus(tab_id(*t.picked));
            if (!ctx.discard_requested()) ctx.request_discard("options tab picked");
        }
    }
    Painter p = t.ui.painter();
    paint_tab(p, l, r, y0, y1, chosen, resp.hovered);
    // label_x was worked out for the full label, so a shortened one is centred anew: 60 wide in a
    // tab from 8 to 76, it starts at 8 + floor(8 / 2) = 12.
    const std::string shown = fit_text(ctx, ui_font(), translated, right - left - 6);
    const float x = shown == translated
                        ? tab.label_x
                        : left + std::floor((right - left - text_width(ctx, ui_font(), shown)) / 2);
    caption_at(ctx, p, t.o.x + x, t.o.y + baseline, shown, colour(TR::Text));
    // Only a cut label gets the hover text with its full wording. The response is filled by hand
    // with an id of its own and takes its hover state from the tab, so no second hit area is laid
    // over the tab.
    if (shown != translated) {
        Response label;
        label.id = Id::of("opt-tab-label", tab.page);
        label.hovered = resp.hovered;
        hover_text_if(ctx, label, true, translated);
    }
    if (resp.has_focus) paint_focus_ring(ctx, p, {{l + 2, y0 + 2}, {r - 1, y1 - 1}}, 0);
}

// Covers x 6 to 421 and y 45 to 468, both ends included. The last two fills add a band outside the
// frame in the tab colour, two wide on the right and one high below; shown_span moves the side
// band to the left in right-to-left layout.
void paint_panel(Painter& p, Vec2 o) {
    const auto [l, r] = shown_span(o.x + 6, o.x + 421);
    const float t = o.y + 45, b = o.y + 468;
    fill_rect_snapped(p, {{l, t}, {r + 1, b + 1}}, colour(TR::TabPage));
    const Rgba8 line = colour(TR::HeaderLine);
    fill_rect_snapped(p, {{l, t}, {r + 1, t + 1}}, line);
    fill_rect_snapped(p, {{l, b}, {r + 1, b + 1}}, line);
    fill_rect_snapped(p, {{l, t}, {l + 1, b + 1}}, line);
    fill_rect_snapped(p, {{r, t}, {r + 1, b + 1}}, line);
    const auto [sl, sr] = shown_span(o.x + 422, o.x + 423);
    fill_rect_snapped(p, {{sl, t}, {sr + 1, b + 2}}, colour(TR::Tab));
    const auto [bl, br] = shown_span(o.x + 6, o.x + 423);
    fill_rect_snapped(p, {{bl, b + 1}, {br + 1, b + 2}}, colour(TR::Tab));
}

}  // namespace

// Goes from the narrowest up, letting each width stand while the rest could all be at least as
// wide. With 40, 50, 60, 90, 100, 120 and room 411, the first three take 150; three times 90 no
// longer fits in the other 261, so the cap is 87. The array is a copy, so sorting it leaves the
// caller's order alone.
std::optional<float> fair_share(std::array<float, 6> widths, float room) {
    std::ranges::sort(widths);
    float sum = 0;
    const std::size_t n = widths.size();
    for (std::size_t k = 0; k < n; ++k) {
        const auto left = static_cast<float>(n - k);
        if (room < widths[k] * left + sum) return std::floor((room - sum) / left);
        sum += widths[k];
    }
    return std::nullopt;
}

OptionsTabRow options_tab_row_layout(Context& ctx, OptionsTabRow row) {
    std::array<float, 6> w{}, p{};
    for (std::size_t i = 0; i < 6; ++i) {
        w[i] = std::ceil(text_width(ctx, ui_font(), i18n::translate(row[i].label)));
        p[i] = w[i] + 16;
    }
    const float span = kRowRight - kRowLeft;
    // Negative when the padded labels are too wide together. With widths adding up to 380, the
    // spare 31 gives each tab 5 more, and the 1 left over goes to the last tab.
    const float extra = std::floor((span - std::accumulate(p.begin(), p.end(), 0.0f)) / 6);
    const std::optional<float> cap = fair_share(p, span);
    float left = kRowLeft;
    for (std::size_t i = 0; i < 6; ++i) {
        row[i].left = left;
        if (i == 5) {
            // Pinned to the row's end, so what rounding down left over ends up here and not as a
            // gap.
            row[i].right = kRowRight;
        } else {
            // With too little room, only tabs wider than the cap shrink: at a cap of 87 a tab of
            // 90 becomes 87 and one of 60 stays 60.
            row[i].right = left + (extra >= 0 ? p[i] + extra : std::min(p[i], cap.value_or(p[i])));
        }
        row[i].label_x = row[i].left + std::floor((row[i].right - row[i].left - w[i]) / 2);
        left = row[i].right;
    }
    return row;
}

std::optional<std::size_t> tab_switch_keys(Ui& ui, std::size_t count, std::size_t current) {
    // Also guards the remainders below against division by zero.
    if (count == 0) return std::nullopt;
    FrameInput& in = ui.input();
    // Both directions are taken from the input before either is acted on, so the losing key does
    // not reach the widgets; next wins if both came. Several presses in one frame still move one
    // step.
    int next = in.consume_key({.ctrl = true}, Key::Tab);
    if (next == 0) next = in.consume_key({.ctrl = true}, Key::PageDown);
    int previous = in.consume_key({.ctrl = true, .shift = true}, Key::Tab);
    if (previous == 0) previous = in.consume_key({.ctrl = true}, Key::PageUp);
    if (next > 0) return (current + 1) % count;
    // Adding count first keeps the unsigned value from going below zero: from 0 among 12 this
    // gives 11.
    if (previous > 0) return (current + count - 1) % count;
    return std::nullopt;
}

std::optional<std::size_t> options_tabs(Ui& ui, Vec2 o, std::size_t page) {
    Context& ctx = ui.ctx();
    // Runs before the tabs and the page get the input. The result is a place in the tab order and
    // is turned into a page only on return.
    const std::optional<std::size_t> keyed = tab_switch_keys(ui, 12, order_place(page));
    const OptionsTabRow first = options_tab_row_layout(ctx, kFirstRow);
    const OptionsTabRow second = options_tab_row_layout(ctx, kSecondRow);
    const bool first_front = in_first_row(page);
    const OptionsTabRow& front = first_front ? first : second;
    const OptionsTabRow& back = first_front ? second : first;
    TabPass t{ui, o, std::nullopt};
    // The back row ends at y 26 and the raised tab starts at 25, so the back row has to be painted
    // first.
    for (const OptionsTab& tab : back) options_tab(t, tab, 9, 22, false);
    const OptionsTab* chosen = nullptr;
    for (const OptionsTab& tab : front) {
        // Held back until the panel is painted; drawn here, its open lower edge would be crossed
        // by the panel's top line.
        if (tab.page == page) {
            chosen = &tab;
            continue;
        }
        options_tab(t, tab, 27, 40, false);
    }
    Painter p = ui.painter();
    paint_panel(p, o);
    if (chosen != nullptr) options_tab(t, *chosen, 25, 38, true);
    // A pick made on the strip outranks the window-wide keys, whose press is then used up without
    // effect.
    if (t.picked) return t.picked;
    if (keyed) return app::kOptionsPageOrder[*keyed];
    return std::nullopt;
}

namespace {

// The translated title ends where the English one does; one too long for that starts at `min_x` (clear of
// the page icon) and runs on to the right, where the page has room.
void page_title(Ui& ui, Vec2 o, std::string_view title, float title_x, std::optional<float> min_x) {
    Context& ctx = ui.ctx();
    Painter p = ui.painter();
    const float end = title_x + text_width(ctx, ui_font_bold(), title);
    const std::string shown(i18n::translate(title));
    // With the English title from 60 to 140, a translation 100 wide starts at 40; with a min_x of
    // 58 it starts at 58 and ends at 158. Without min_x the huge negative number sets no limit.
    const float x = std::max(end - text_width(ctx, ui_font_bold(), shown), min_x.value_or(-1e9f));
    const auto block = layout_text(ctx, ui_font_bold(), shown, colour(TR::Text));
    // The mirrored start is the text's right edge, so its width is taken off to get the left edge
    // for painting.
    const float left = mirror_axis() ? mirror_x(o.x + x) - block->rect.width() : o.x + x;
    paint_text_block(ctx, p, left, o.y + 69, block, colour(TR::Text));
}

}  // namespace

void page_header(Ui& ui, Vec2 o, std::string_view title, float title_x, float rule_left, float rule_right) {
    page_title(ui, o, title, title_x, std::nullopt);
    Painter p = ui.painter();
    etched_separator(p, o.x + rule_left, o.y + 78, rule_right - rule_left + 2);
}

void page_header(Ui& ui, Vec2 o, OutlineIcon icon, std::string_view title, float title_x, float rule_left,
                 float rule_right) {
    Painter p = ui.painter();
    paint_outline_icon(ui, p, icon, mirror(Rect{{o.x + 21, o.y + 54}, {o.x + 53, o.y + 86}}), true);
    // The icon ends at x 53, and 5 more keep a long title off it.
    page_title(ui, o, title, title_x, 53 + 5);
    etched_separator(p, o.x + rule_left, o.y + 78, rule_right - rule_left + 2);
}

void group_box(Ui& ui, Vec2 o, Rect r, std::string_view caption) {
    Context& ctx = ui.ctx();
    Painter p = ui.painter();
    const std::string translated(i18n::translate(caption));
    // The 18 held back leaves at least 7 of the top edge to the right of the longest caption.
    const std::string shown = fit_text(ctx, ui_font(), translated, r.width() - 18);
    // The caption starts 9 in and the border goes on 2 after it. For a box at x 20 with a caption
    // 50 wide, the line runs from 20 to 27, the text from 29 to 79, and the line again from 81.
    const float gap_end = r.min.x + 11 + text_width(ctx, ui_font(), shown);
    const Rgba8 line = colour(TR::GroupLine);
    // Both ends are included, so an edge whose two y values are equal still comes out one unit
    // thick.
    const auto edge = [&](float x0, float y0, float x1, float y1) {
        const auto [l, rr] = shown_span(o.x + x0, o.x + x1);
        fill_rect_snapped(p, {{l, o.y + y0}, {rr + 1, o.y + y1 + 1}}, line);
    };
    edge(r.min.x, r.min.y, r.min.x + 7, r.min.y);
    edge(gap_end, r.min.y, r.max.x, r.min.y);
    edge(r.min.x, r.max.y, r.max.x, r.max.y);
    edge(r.min.x, r.min.y, r.min.x, r.max.y);
    edge(r.max.x, r.min.y, r.max.x, r.max.y);
    caption_at(ctx, p, o.x + r.min.x + 9, o.y + r.min.y + 4, shown, colour(TR::Text));
}

}  // namespace kzo::window
