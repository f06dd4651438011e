/*
 * Draws the month calendar that drops below a date field and says once a frame whether a day was
 * picked or the popup is to close. The caller's CalendarView carries the shown month and the
 * keyboard cursor from frame to frame; nothing is kept here. Escape and a press outside are looked
 * at first, then the cursor's keys, then the header, the grid and the today link are drawn and
 * asked for clicks. Places are worked out left to right and mirrored for right-to-left languages
 * just before use.
 */
#include "app/window/dialogs/scheduler/calendar_popup.hpp"

#include <array>
#include <string>
#include <string_view>

#include "app/core/view/scheduler.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/scheduler/date_time_fields.hpp"
#include "app/window/dialogs/scheduler/schedule_page.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "model/regional.hpp"
#include "ui/kit/access_keys.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/kit/widget_ops.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {

namespace {

using TR = theme::Role;

// Sunday comes first because the index must agree with app::weekday_of, from which the first cell
// is worked out; otherwise the heads would stand over the wrong columns.
constexpr std::array<std::string_view, 7> kHeads{"Su", "Mo", "Tu", "We", "Th", "Fr", "Sa"};
constexpr std::array<std::string_view, 12> kMonthNames{"January",   "February", "March",    "April",
                                                       "May",       "June",     "July",     "August",
                                                       "September", "October",  "November", "December"};

model::Date first_of(const model::Date& d) {
    return {d.year, d.month, 1};
}

// The right and bottom edges are outside, so a point on the border of two touching boxes belongs
// to one of them.
bool inside(Rect r, Vec2 p) {
    return p.x >= r.min.x && p.x < r.max.x && p.y >= r.min.y && p.y < r.max.y;
}

// A line of text centred on x at the baseline y, never mirrored (the caller mirrors x).
void centred(Ui& ui, Painter& p, float x, float y, std::string_view text, Rgba8 colour) {
    Context& ctx = ui.ctx();
    const float w = text_width(ctx, ui_font(), text);
    paint_text_block(ctx, p, x - w / 2, y, layout_text(ctx, ui_font(), text, colour), colour);
}

// The cursor's keys, taken out of the input; true when Enter picked it.
bool cursor_keys(Ui& ui, CalendarView& v) {
    FrameInput& in = ui.input();
    // The grid is mirrored in right-to-left languages, so there the Right key leads to the earlier
    // day.
    const int side = ui_is_rtl() ? -1 : 1;
    const model::Date before = v.cursor;
    v.cursor = add_days(v.cursor, side * (in.consume_key({}, Key::Right) - in.consume_key({}, Key::Left)));
    // Presses are counted and set against each other: two Down and one Up in a frame move one row,
    // 7 days.
    v.cursor = add_days(v.cursor, 7 * (in.consume_key({}, Key::Down) - in.consume_key({}, Key::Up)));
    v.cursor = add_months(v.cursor, in.consume_key({}, Key::PageDown) - in.consume_key({}, Key::PageUp));
    // The shown month follows the cursor only when it moved. Done every frame, this would undo the
    // header's arrows at once.
    if (!(v.cursor == before)) v.month = first_of(v.cursor);
    return in.consume_key({}, Key::Enter) > 0;
}

void month_header(Ui& ui, Painter& p, Id id, Rect box, CalendarView& v) {
    const std::string year = year_text(v.month.year);
    const std::string title = i18n::format_named(
        i18n::translate("{month} {year}"),
        {{"month", i18n::translate(kMonthNames[(v.month.month + 11) % 12])}, {"year", year}});
    centred(ui, p, (box.min.x + box.max.x) / 2, box.min.y + 17, title, theme::theme_colour(TR::Text));
    // Both arrows are 14 wide and 8 from their edge (22 = 14 + 8), so mirroring swaps their places
    // exactly.
    const std::array<std::pair<float, int>, 2> arrows{{{box.min.x + 8, -1}, {box.max.x - 22, 1}}};
    for (const auto& [x, step] : arrows) {
        const Rect r = mirror(Rect::from_size({x, box.min.y + 5}, {14, 16}));
        const Response b = ui.interact(r, id.with(step < 0 ? "prev" : "next"), Sense::button());
        describe_widget(ui.ctx(), b, Role::Button, step < 0 ? "<" : ">", true);
        if (b.down_on || b.hovered)
            p.rect(r, Radii{}, theme::theme_colour(b.down_on ? TR::SubtlePressed : TR::SubtleHot));
        // The drawn sign points outwards on either side: mirrored, the previous month's arrow
        // stands on the right and shows ">", while its access name stays "<".
        const bool left = (step < 0) != ui_is_rtl();
        centred(ui, p, r.min.x + 7, box.min.y + 17, left ? "<" : ">", theme::theme_colour(TR::Text));
        // The cursor stays on its date, so the next cursor key brings the view back to the
        // cursor's month.
        if (b.clicked()) v.month = add_months(v.month, step);
    }
}

std::optional<model::Date> day_grid(Ui& ui, Painter& p, Id id, Rect box, const CalendarView& v,
                                    const model::Date& date, const model::Date& today, std::uint8_t week) {
    for (int i = 0; i < 7; ++i) {
        const float x = box.min.x + 6 + 28 * static_cast<float>(i) + 14;
        // With a week starting on Monday (1), column 0 takes head 1, "Mo", and column 6 takes 7 %
        // 7 = 0, "Su".
        centred(ui, p, mirror_x(x), box.min.y + 38, i18n::translate(kHeads[(i + week) % 7]),
                theme::theme_colour(TR::TextDisabled));
    }
    std::optional<model::Date> picked;
    const model::Date first = calendar_first_cell(v.month, week);
    // Six rows are needed at most: 31 days after 6 leading cells fill 37, more than five rows
    // hold.
    for (int cell = 0; cell < 42; ++cell) {
        const model::Date d = add_days(first, cell);
        // Cell 9 is column 2 of row 1, at 6 + 56 = 62 across and 44 + 19 = 63 down.
        const Rect r = mirror(Rect::from_size({box.min.x + 6 + 28 * static_cast<float>(cell % 7),
                                               box.min.y + 44 + 19 * static_cast<float>(cell / 7)},
                                              {28, 19}));
        const Response c =
            ui.interact(r, id.with("day").with(static_cast<std::uint64_t>(cell)), Sense::button());
        const bool chosen = d == date;
        // Days of the neighbouring months are greyed but can still be picked. Comparing the month
        // alone is enough, as 42 days cannot reach the same month of another year.
        Rgba8 ink = theme::theme_colour(d.month == v.month.month ? TR::Text : TR::TextDisabled);
        if (chosen) {
            p.rect(r.shrunk(1), Radii{}, theme::theme_colour(TR::Selection));
            ink = theme::theme_colour(TR::SelectionText);
        } else if (c.down_on || c.hovered) {
            p.rect(r.shrunk(1), Radii{}, theme::theme_colour(c.down_on ? TR::SubtlePressed : TR::SubtleHot));
        }
        if (d == today && !chosen)
            p.rect_stroke(r, Radii::all(3), Stroke{1, theme::theme_colour(TR::Selection)});
        if (d == v.cursor && !chosen) paint_focus_ring(ui.ctx(), p, r, 3);
        const std::string day = std::to_string(d.day);
        describe_widget(ui.ctx(), c, Role::Button, day, true);
        centred(ui, p, (r.min.x + r.max.x) / 2, r.min.y + 13, day, ink);
        if (c.clicked()) picked = d;
    }
    return picked;
}

}  // namespace

model::Date calendar_first_cell(const model::Date& month_first, std::uint8_t week_start) {
    // The remainder of a negative number is negative in C++, so 7 is added before the second one.
    // A month starting on Sunday (0) in a Monday week gives -1, then 6: the grid starts six days
    // earlier, on Monday.
    const int back = ((app::weekday_of(month_first) - week_start) % 7 + 7) % 7;
    return add_days(month_first, -back);
}

CalendarOutcome calendar_popup(Ui& ui, Id field_id, Rect field, const model::Date& date, CalendarView& v,
                               const model::Regional& regional, const model::Date& today, bool enter) {
    const Rect box = Rect::from_size({field.min.x, field.max.y + 1}, kCalendarSize);
    const Rect shown = mirror(box);
    FrameInput& in = ui.input();
    // The key is taken out of the input, so the same Escape does not also reach what lies beneath.
    if (in.consume_key({}, Key::Escape) > 0) return {std::nullopt, true};
    if (const auto& ptr = in.pointer();
        ptr.any_pressed && ptr.pos && !inside(shown, *ptr.pos) && !inside(mirror(field), *ptr.pos))
        return {std::nullopt, true};
    // The call stands first because || would skip it when `enter` is already true, and the
    // cursor's keys would be left unread.
    enter = cursor_keys(ui, v) || enter;
    const Id id = field_id.with("calendar");
    Ui area = ui.area(id, BandOrder::Foreground, shown.min);
    (void)area.interact(shown, id.with("back"), Sense{true, true, false, false});
    Painter p = area.painter();
    paint_panel_box(p, shown);
    // Drawn before the grid, so a click on an arrow shows the new month in the same frame.
    month_header(area, p, id, box, v);
    std::optional<model::Date> picked =
        day_grid(area, p, id, box, v, date, today, model::effective_week_start(regional));
    // Isolated left to right, so that the date's parts keep their order inside a right-to-left
    // sentence.
    const std::string when = i18n::isolate_text(i18n::kLri, model::format_date(regional, today));
    const std::string link = i18n::format_named(i18n::translate("Today: {date}"), {{"date", when}});
    const float w = text_width(ui.ctx(), ui_font(), link);
    // The grid ends at 44 + 6 * 19 = 158, so the link starts 4 below it.
    const Rect at = mirror(Rect::from_size({(box.min.x + box.max.x - w) / 2, box.min.y + 162}, {w, 16}));
    const Response today_link = area.interact(at, id.with("cal-today"), Sense::button());
    describe_widget(ui.ctx(), today_link, Role::Link, link, true);
    centred(area, p, (at.min.x + at.max.x) / 2, box.min.y + 174, link, theme::theme_colour(TR::Link));
    if (today_link.clicked()) picked = today;
    // A click of this frame wins over Enter, which picks the cursor's day.
    if (enter && !picked) picked = v.cursor;
    if (picked) return {picked, false};
    return {};
}

}  // namespace kzo::window
