// The column filters: the funnel button in each header cell and the popup that edits one filter.

#include <algorithm>
#include <array>
#include <cmath>

#include "app/window/base/window_namespace.hpp"
#include "app/window/main/list/list_filters.hpp"
#include "app/window/main/list/list_frame.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "ui/kit/controls/check_box.hpp"
#include "ui/kit/controls/push_button.hpp"
#include "ui/kit/controls/text_box.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/ui_text.hpp"

namespace kzo::window {

// Puts a funnel button into each header cell and runs the single popup that edits one column's
// filter. A click reaches filter_button_click, which opens, replaces or closes the popup kept in
// call.g.filter_popup; filter_popup_pass then draws it and writes changes straight into
// call.view.filters, so closing has nothing left to apply. Whether filter_choices gives an empty
// span decides between check boxes and a text box, and with it the popup's height and button row.
// Geometry is worked out in unmirrored points, like the pointer, and mirrored late.
std::span<const std::string_view> filter_choices(std::size_t column) {
    static constexpr std::array<std::string_view, 2> kQueue = {"In a queue", "Not in a queue"};
    static constexpr std::array<std::string_view, 5> kStatus = {"Downloading", "Stopped", "Waiting",
                                                                "Complete", "Error"};
    static constexpr std::array<std::string_view, 2> kSource = {"Web", "Torrent"};
    switch (column) {
        case app::kQueueColumn:
            return kQueue;
        case app::kStatusColumn:
            return kStatus;
        case app::kSourceColumn:
            return kSource;
        default:
            return {};
    }
}

namespace list_detail {

namespace {

using TR = theme::Role;

constexpr float kPopupWidth = 230;

// The space kept to the right of the funnel: 18 points in the sorted column, where paint_arrow
// draws its arrow, else a margin of 4.
float arrow_room(const ListCall& call, std::size_t column) {
    return call.view.sort && call.view.sort->column == column ? 18 : 4;
}

// Scales all four channels, alpha included, to 45 percent. Adding 0.5 before the truncation rounds
// to nearest: 255 gives 115.25 and so 115.
Rgba8 faded(Rgba8 c) {
    auto ch = [](std::uint8_t v) {
        return static_cast<std::uint8_t>(std::min(255.0f, std::trunc(static_cast<float>(v) * 0.45f + 0.5f)));
    };
    return {ch(c.r), ch(c.g), ch(c.b), ch(c.a)};
}

// Two choices give 18 * 2 + 58 = 94 points, five give 148, and a text popup has 92. The bodies
// place their bottom buttons back from this height, so a change here moves them too.
float popup_height(std::size_t column) {
    const std::size_t n = filter_choices(column).size();
    return n > 0 ? 18 * static_cast<float>(n) + 58 : 92;
}

Rect popup_rect(const FilterPopup& f) {
    return {{f.x, f.y}, {f.x + kPopupWidth, f.y + popup_height(f.column)}};
}

bool popup_open_for(const ListCall& call, std::size_t column) {
    return call.g.filter_popup && call.g.filter_popup->column == column;
}

// The choices popup's body; the filter it leaves.
void choices_body(ListCall& call, Ui& ui, const FilterPopup& f, app::ColumnFilter& filter) {
    const auto choices = filter_choices(f.column);
    Painter p = ui.painter();
    paint_text_at(call.ctx(), p, f.x + 10, f.y + 20, i18n::translate("Show"), colour(TR::Text));
    std::vector<std::string> set;
    // A filter of another kind, or none, shows as every box ticked, because an unfiltered column
    // lets every choice through.
    if (filter.kind == app::ColumnFilter::Kind::Choices)
        set = filter.choices;
    else
        for (std::string_view c : choices) set.emplace_back(c);
    std::vector<std::string> kept;
    for (std::size_t i = 0; i < choices.size(); ++i) {
        bool on = std::find(set.begin(), set.end(), choices[i]) != set.end();
        check_box(ui, f.x + 12, f.y + 28 + 18 * static_cast<float>(i), on, choices[i]);
        if (on) kept.emplace_back(choices[i]);
    }
    // Ticking everything is stored as no filter, so the funnel loses its accent colour. Unticking
    // everything is different: it stores a choice filter with an empty list.
    filter = kept.size() == choices.size() ? app::ColumnFilter::none() : app::ColumnFilter::one_of(kept);
    const float h = popup_height(f.column);
    // The button follows the width of its caption but stops at 122 points: it then ends at f.x +
    // 132, 8 points short of the Close button at f.x + 140.
    const float w = std::clamp(caption_button_width(call.ctx(), "Show all", 90), 90.0f, 122.0f);
    if (push_button(ui, {{f.x + 10, f.y + h - 28}, {f.x + 10 + w, f.y + h - 7}}, i18n::translate("Show all"),
                    ButtonKind::Normal, false)
            .clicked())
        filter = app::ColumnFilter::none();
}

// The text popup's body; true when Enter closed it.
bool text_body(ListCall& call, Ui& ui, const FilterPopup& f, app::ColumnFilter& filter) {
    Painter p = ui.painter();
    const std::string caption =
        i18n::format_named(i18n::translate("{column} contains"), {{"column", column_caption(f.column)}});
    paint_text_at(call.ctx(), p, f.x + 10, f.y + 20, caption, colour(TR::Text));
    // The filter itself is the only store of the typed text. The string is rebuilt from it in each
    // frame, which is why Clear needs only to reset the filter to empty the box in the next one.
    std::string text = filter.kind == app::ColumnFilter::Kind::Text ? filter.text : std::string();
    const Rect box{{f.x + 10, f.y + 28}, {f.x + 220, f.y + 49}};
    const Id box_id = text_box_id(ui, box);
    bool enter = false;
    // Enter is taken before the box runs, and only while the box has the focus. The result is
    // returned at the end, so the text of this frame still reaches the filter before the popup
    // closes.
    if (call.ctx().focused() == box_id) enter = ui.input().consume_key({}, Key::Enter) > 0;
    framed_text_box(ui, box, text, true, false);
    // Typing goes straight into the box once the popup is open.
    if (call.g.filter_popup->take_keyboard || !call.ctx().focused()) {
        call.ctx().request_focus(box_id);
        call.g.filter_popup->take_keyboard = false;
    }
    filter = text.empty() ? app::ColumnFilter::none() : app::ColumnFilter::contains(text);
    const float h = popup_height(f.column);
    if (push_button(ui, {{f.x + 10, f.y + h - 30}, {f.x + 100, f.y + h - 9}}, i18n::translate("Clear"),
                    ButtonKind::Normal, false)
            .clicked())
        filter = app::ColumnFilter::none();
    return enter;
}

// Decides whether a press outside the popup dismisses it. A press on the funnel must not: the
// header toggles the popup on release, and a popup already closed by the press would be opened
// again by that release.
bool press_closes(const ListCall& call, const FilterPopup& f) {
    if (!call.ptr.any_pressed || !call.ptr.pos) return false;
    const Vec2 pos = *call.ptr.pos;  // already unmirrored
    const Rect r = popup_rect(f);
    if (pos.x >= r.min.x && pos.x <= r.max.x && pos.y >= r.min.y && pos.y <= r.max.y) return false;
    // The strip of header directly above the popup, 24 points to either side of the anchor, counts
    // as the button.
    const bool near_anchor =
        pos.y >= r.min.y - call.geo.header_h && pos.y < r.min.y && std::abs(pos.x - f.x) <= 24;
    // A popup pushed left lies away from its button, whose press toggles it too.
    bool on_button = false;
    for (const ColumnSpan& s : call.geo.spans) {
        if (s.column != f.column) continue;
        const Rect b = filter_button_rect(call, s);
        on_button = pos.x >= b.min.x && pos.x <= b.max.x && pos.y >= b.min.y && pos.y <= b.max.y;
    }
    return !near_anchor && !on_button;
}

}  // namespace

// A funnel 12 points wide, left of the arrow room. In a column from 0 to 100 it spans 84 to 96, or
// 70 to 82 when sorted. In a very narrow column the left edge stops 2 points inside the cell, and
// the button shrinks instead.
Rect filter_button_rect(const ListCall& call, const ColumnSpan& s) {
    const float a = arrow_room(call, s.column);
    const ListGeometry& g = call.geo;
    return {{std::max(s.right - a - 12, s.left + 2), g.header_top + 6}, {s.right - a, g.header_bottom - 6}};
}

// Takes an unmirrored rectangle and mirrors just its centre; the funnel is symmetric, so its shape
// needs no mirroring. Callers must not mirror the rectangle first.
void paint_filter_glyph(Painter& p, Rect r, Rgba8 c) {
    const float cx = mirror_x((r.min.x + r.max.x) / 2);
    const float t = r.min.y;
    const std::array<Vec2, 4> funnel = {{{cx - 5, t + 1}, {cx + 5, t + 1}, {cx + 1, t + 6}, {cx - 1, t + 6}}};
    p.convex(funnel, c);
    p.rect_crisp({{cx - 1, t + 6}, {cx + 1, t + 12}}, c);
}

bool paint_cell_filter(ListCall& call, const ColumnSpan& s, bool hot) {
    const bool set = call.view.filters[s.column].is_set();
    const bool open = popup_open_for(call, s.column);
    const Rect button = filter_button_rect(call, s);
    Painter p = call.ui.painter().clipped(
        mirror(Rect{{s.left, call.geo.header_top}, {s.right, call.geo.header_bottom}}));
    // From 43 points of width the funnel is always shown, and the true result tells paint_cell to
    // shorten the caption by 14 points.
    if (s.right - s.left + 1 >= 44) {
        const Rgba8 arrow = colour(TR::HeaderSortArrow);
        paint_filter_glyph(p, button, set ? colour(TR::Accent) : (open || hot) ? arrow : faded(arrow));
        return true;
    }
    // A narrower cell keeps its caption's room. The funnel appears only while it matters, on a
    // patch of header colour, and the result stays false.
    if (!set && !open && !hot) return false;
    const float radius = std::clamp(std::round(theme::theme_size(theme::Size::RadiusPart)), 0.0f, 255.0f);
    p.rect(mirror(button), Radii::all(static_cast<std::uint8_t>(radius)), colour(TR::Header));
    paint_filter_glyph(p, button, set ? colour(TR::Accent) : colour(TR::HeaderSortArrow));
    return false;
}

bool filter_button_click(ListCall& call, float x, float y) {
    for (const ColumnSpan& s : call.geo.spans) {
        const Rect b = filter_button_rect(call, s);
        if (x < b.min.x || x > b.max.x || y < b.min.y || y > b.max.y) continue;
        // A second click on the same funnel closes the popup. A click on another column's funnel
        // falls through and replaces the popup, since there is only one.
        if (popup_open_for(call, s.column)) {
            call.g.filter_popup.reset();
            return true;
        }
        const float a = arrow_room(call, s.column);
        // Keeps the popup inside the list's right edge. With that edge at 800 and a funnel
        // starting at 774, the popup starts at 570, well away from its button.
        const float ax = std::min(call.geo.rect.max.x - kPopupWidth, std::max(s.right - a - 12, s.left + 2));
        call.g.filter_popup = FilterPopup{s.column, ax, call.geo.header_top + call.geo.header_h, true};
        // Remembered so that filter_popup_pass can close the popup once the list scrolls sideways;
        // the anchor is fixed and would no longer sit under its column.
        call.g.scroll_x_at_popup = call.g.scroll_x;
        return true;
    }
    return false;
}

// Must be called only while a popup is open, as it dereferences it at once. It works on a copy, so
// resetting the optional does not disturb the geometry used here.
void filter_popup_pass(ListCall& call) {
    const FilterPopup f = *call.g.filter_popup;
    if (call.ui.input().consume_key({}, Key::Escape) > 0 || press_closes(call, f) ||
        call.g.scroll_x != call.g.scroll_x_at_popup) {
        call.g.filter_popup.reset();
        return;
    }
    const Rect r = popup_rect(f);
    const Id id = Id::of(std::string_view("list-filter"), static_cast<std::uint64_t>(f.column));
    Ui ui = call.ui.area(id, BandOrder::Foreground, mirror(r).min);
    ui.interact(mirror(r), id.with("back"), Sense{true, true, false, false});
    Painter p = ui.painter();
    p.rect_crisp(mirror(r), colour(TR::ListFrame));
    p.rect_crisp(mirror(r.shrunk(1)), colour(TR::Window));
    app::ColumnFilter& filter = call.view.filters[f.column];
    bool close = false;
    if (!filter_choices(f.column).empty())
        choices_body(call, ui, f, filter);
    else
        close = text_body(call, ui, f, filter);
    // Lines Close up with the button at the left: the text body puts Clear 30 points above the
    // bottom edge, the choices body puts Show all 28 above it.
    const float c = filter_choices(f.column).empty() ? 30 : 28;
    const float h = popup_height(f.column);
    if (push_button(ui, {{f.x + 140, f.y + h - c}, {f.x + 220, f.y + h - c + 21}}, i18n::translate("Close"),
                    ButtonKind::Normal, false)
            .clicked())
        close = true;
    // The reset waits until the body has run, because text_body still reaches into
    // call.g.filter_popup for the keyboard flag.
    if (close) call.g.filter_popup.reset();
}

}  // namespace list_detail

}  // namespace kzo::window
