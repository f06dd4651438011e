/*
 * Runs the time and date fields as one pass per frame: the segments are painted from the current
 * value, then clicks and keys change that value in place, so the segments show a change in the
 * next frame. Both fields share one SegmentFocus, whose field name decides which of them reads the
 * keys; take_segment_focus keeps it in step with the keyboard focus and has to run before the
 * segments are painted. The stepping and typing functions work on a plain time or date and need no
 * window. The calendar's open flag, month and cursor live in the context's memory under the date
 * field's id.
 */
#include "app/window/dialogs/scheduler/date_time_fields.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "app/core/view/scheduler.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/scheduler/calendar_popup.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "ui/kit/controls/number_box.hpp"
#include "ui/kit/controls/text_box.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/kit/widget_ops.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {

namespace {

using TR = theme::Role;

// add_days and add_months stop at these ends instead of passing them. Four typed digits cannot
// exceed the upper one, and type_date_digit raises 0000 to year 1.
constexpr std::int32_t kFirstYear = 1;
constexpr std::int32_t kLastYear = 9999;

// The Gregorian rule: 1900 is a common year, while 2000 and 2024 are leap years.
bool leap(std::int32_t y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// `m` counts from 1. A month outside 1 to 12 gives 31 and never reaches the table, where it would
// index past the ends.
std::uint32_t days_in(std::int32_t y, std::uint32_t m) {
    constexpr std::array<std::uint32_t, 12> kDays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m < 1 || m > 12) return 31;
    return m == 2 && leap(y) ? 29 : kDays[m - 1];
}

// Indexed by app::weekday_of, Sunday first. These are the texts handed to i18n::translate, not the
// ones shown.
constexpr std::array<std::string_view, 7> kWeekdays{"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                    "Thursday", "Friday", "Saturday"};
constexpr std::array<std::string_view, 12> kMonths{"January",   "February", "March",    "April",
                                                   "May",       "June",     "July",     "August",
                                                   "September", "October",  "November", "December"};

// An empty string gives 0. The callers let only '0' to '9' in and clear the string after at most
// four digits, so neither the subtraction nor the sum can leave its range.
std::uint32_t typed_value(const std::string& typed) {
    std::uint32_t v = 0;
    for (char c : typed) v = v * 10 + static_cast<std::uint32_t>(c - '0');
    return v;
}

// Up/Down (and the wheel over the field), Left/Right and the first typed ASCII digit or letter.
struct SegmentKeys {
    std::optional<char> typed;
    int vertical = 0;
    int horizontal = 0;
};

// Reads the frame's events without consuming them, so only the field that holds the segment focus
// may ask. `wheel` says that the pointer is over the field; otherwise wheel events are skipped.
SegmentKeys read_segment_keys(Ui& ui, bool wheel) {
    SegmentKeys k;
    for (const Event& ev : ui.input().events()) {
        if (const auto* key = std::get_if<Event::KeyE>(&ev.what); key && key->pressed) {
            if (key->key == Key::Up) ++k.vertical;
            if (key->key == Key::Down) --k.vertical;
            if (key->key == Key::Right) ++k.horizontal;
            if (key->key == Key::Left) --k.horizontal;
        } else if (const auto* t = std::get_if<Event::Text>(&ev.what); t && !k.typed) {
            // The bytes of a multi-byte character never match these ranges. After the first hit
            // the rest of this text and later text events of the frame are ignored.
            for (char c : t->utf8)
                if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
                    k.typed = c;
                    break;
                }
        } else if (const auto* w = std::get_if<Event::Wheel>(&ev.what); w && wheel && w->delta.y != 0) {
            k.vertical += w->delta.y > 0 ? 1 : -1;
        }
    }
    // Several presses or wheel notches in one frame make one step, and opposite ones cancel: three
    // Ups and a Down add up to 2 and become 1.
    k.vertical = std::clamp(k.vertical, -1, 1);
    k.horizontal = std::clamp(k.horizontal, -1, 1);
    return k;
}

// The segment's text at (x, baseline), highlighted while focused; its clickable rectangle.
Rect paint_segment(Ui& ui, float x, float baseline, std::string_view text, bool focused, bool enabled) {
    const float w = text_width(ui.ctx(), ui_font(), text);
    // Both the highlight and the area the callers test for clicks, in the coordinates the text is
    // painted in.
    const Rect r{{x - 1, baseline - 11}, {x + w + 1, baseline + 3}};
    Painter p = ui.painter();
    if (focused && enabled) p.rect(r, Radii{}, theme::theme_colour(TR::Selection));
    const TR colour = !enabled ? TR::TextDisabled : focused ? TR::SelectionText : TR::Text;
    (void)caption_at(ui, x, baseline, text, theme::theme_colour(colour));
    return r;
}

bool any_button_down(Ui& ui) {
    const PointerState& p = ui.input().pointer();
    return p.is_down(Button::Primary) || p.is_down(Button::Secondary) || p.is_down(Button::Middle);
}

// The field took the keyboard: it holds the segment focus; it lost it (no button held): the focus goes.
void take_segment_focus(Ui& ui, const Response& r, std::string_view name, SegmentFocus& focus) {
    Context& ctx = ui.ctx();
    // While a button is held the segment focus stays although the keyboard has left: a press on
    // one of the field's own parts can take the keyboard before the click asks for it back.
    if (focus.field_name == name) {
        if (r.has_focus)
            lock_focus_keys(ctx, r, true, true, false);
        else if (!any_button_down(ui))
            focus.field_name.reset();
    } else if (r.has_focus) {
        // A field that gains the keyboard starts at segment 0, the hour or the weekday, with
        // nothing typed. A click on another segment is handled later in the frame and replaces
        // this.
        lock_focus_keys(ctx, r, true, true, false);
        focus = SegmentFocus{std::string(name), 0, {}};
    }
}

std::string two(std::uint32_t n) {
    return std::string{static_cast<char>('0' + n / 10 % 10), static_cast<char>('0' + n % 10)};
}

}  // namespace

// Walks day by day, so the cost grows with the size of n; 0 returns the date unchanged.
model::Date add_days(const model::Date& date, std::int64_t n) {
    model::Date d = date;
    while (n > 0) {
        // Tested before the step, so the year never passes its last value; what is left of n is
        // dropped.
        if (d.year >= kLastYear && d.month == 12 && d.day == 31) break;
        d = app::next_day(d);
        --n;
    }
    while (n < 0) {
        if (d.day > 1) {
            --d.day;
        } else if (d.month > 1) {
            --d.month;
            // The month is lowered first so that days_in sees the new one: the day before 1 March
            // is the 29th in 2024 and the 28th in 2023.
            d.day = days_in(d.year, d.month);
        } else if (d.year > kFirstYear) {
            --d.year;
            d.month = 12;
            d.day = 31;
        } else {
            break;
        }
        ++n;
    }
    return d;
}

// Counting months from year 0 turns the carry over years into a division. 31 January 2023 + 1
// gives 2023 * 12 + 0 + 1 = 24277; divided by 12 that is 2023, remainder 1, so February, and the
// day becomes min(31, 28) = 28.
model::Date add_months(const model::Date& date, std::int64_t n) {
    std::int64_t index =
        static_cast<std::int64_t>(date.year) * 12 + (static_cast<std::int64_t>(date.month) - 1) + n;
    // From 12, January of year 1, to 119999, December of 9999. An index that is never negative
    // keeps the remainder below within 0 to 11.
    index = std::clamp<std::int64_t>(index, std::int64_t{kFirstYear} * 12, std::int64_t{kLastYear} * 12 + 11);
    model::Date d;
    d.year = static_cast<std::int32_t>(index / 12);
    d.month = static_cast<std::uint32_t>(index % 12) + 1;
    d.day = std::min(date.day, days_in(d.year, d.month));
    return d;
}

std::optional<model::Date> with_year(const model::Date& date, std::int32_t year) {
    if (date.day > days_in(year, date.month)) return std::nullopt;
    return model::Date{year, date.month, date.day};
}

std::string year_text(std::int32_t year) {
    return std::to_string(year);
}

// Each segment turns on its own without a carry: the minute stepped up from 10:59 gives 10:00.
void step_time(model::TimeOfDay& t, std::size_t segment, int step) {
    // In C++ the remainder of a negative number is not positive, so m is added and the remainder
    // taken again: minute 0 stepped by -1 gives -1, then 59.
    const auto wrap = [](int v, int m) { return static_cast<std::uint8_t>(((v % m) + m) % m); };
    if (segment == 0) t.hour = wrap(t.hour + step, 24);
    if (segment == 1) t.minute = wrap(t.minute + step, 60);
    if (segment == 2) t.second = wrap(t.second + step, 60);
    // A step in either direction and of any size swaps the half of the day: 9 becomes 21, and 21
    // becomes 9.
    if (segment == 3 && step != 0) t.hour = static_cast<std::uint8_t>((t.hour + 12) % 24);
}

void type_time_digit(model::TimeOfDay& t, SegmentFocus& f, char c, bool clock24) {
    if (f.segment == 3) {
        // The test of the hour makes a repeated letter harmless: P turns 2 into 14 and leaves 14
        // alone.
        if ((c == 'p' || c == 'P') && t.hour < 12) t.hour = static_cast<std::uint8_t>(t.hour + 12);
        if ((c == 'a' || c == 'A') && t.hour >= 12) t.hour = static_cast<std::uint8_t>(t.hour - 12);
        return;
    }
    if (c < '0' || c > '9') return;
    // Noted before the digit is added. The first digit is applied at once and kept; the second
    // completes the number and moves the focus on: for the minute "4" sets 4, then "45" sets 45.
    const bool second_digit = !f.typed.empty();
    f.typed += c;
    const std::uint32_t v = typed_value(f.typed);
    if (f.segment == 1) t.minute = static_cast<std::uint8_t>(std::min(v, 59u));
    if (f.segment == 2) t.second = static_cast<std::uint8_t>(std::min(v, 59u));
    if (f.segment == 0) {
        if (clock24) {
            t.hour = static_cast<std::uint8_t>(std::min(v, 23u));
        } else {
            // Hour 12 is 0 within its half of the day, hence the remainder. The current hour tells
            // the half, which is kept: at 15, "1" gives 13 and "12" gives 0 + 12 = 12; in the
            // morning "12" gives 0.
            std::uint32_t h = std::clamp(v, 1u, 12u) % 12;
            t.hour = static_cast<std::uint8_t>(t.hour < 12 ? h : h + 12);
        }
    }
    if (second_digit) {
        f.typed.clear();
        // On a 24-hour clock the focus stays on the second, and the next digit starts a new number
        // there.
        f.segment = std::min<std::size_t>(f.segment + 1, clock24 ? 2 : 3);
    }
}

void type_date_digit(model::Date& d, SegmentFocus& f, char c) {
    if (c < '0' || c > '9' || f.segment == 0) return;
    f.typed += c;
    const std::uint32_t v = typed_value(f.typed);
    if (f.segment == 3) {
        // The year waits for its fourth digit, so typing 2025 does not take the date through the
        // years 2, 20 and 202. Month and day apply from the first digit.
        if (f.typed.size() < 4) return;
        if (auto moved = with_year(d, static_cast<std::int32_t>(std::max(v, 1u)))) d = *moved;
        // Cleared even when with_year refused the year, so the next digit starts afresh: 29
        // February with 2023 typed keeps its old year.
        f.typed.clear();
        return;
    }
    // A lone 0 counts as 1 until the second digit: "0" sets 1, "05" sets 5. In April "3" sets 3
    // and the "31" that follows is ignored, so the 3rd stays.
    if (f.segment == 2 && v <= 31 && std::max(v, 1u) <= days_in(d.year, d.month)) d.day = std::max(v, 1u);
    if (f.segment == 1) {
        d.month = std::clamp(v, 1u, 12u);
        // A typed month that lacks the day goes to its first day, not to its last as a step does:
        // 31 March with "4" typed becomes 1 April.
        if (d.day > days_in(d.year, d.month)) d.day = 1;
    }
    if (f.typed.size() >= 2) f.typed.clear();
}

Response time_picker(Ui& ui, Rect rect, model::TimeOfDay& time, bool enabled, std::string_view name,
                     SegmentFocus& focus, const model::Regional& regional) {
    Context& ctx = ui.ctx();
    const bool clock24 = regional.clock24;
    const Id id = Id::of("time-picker", name);
    const Response r = ui.interact(mirror(rect), id, enabled ? Sense::button() : Sense::hover_only());
    if (enabled) take_segment_focus(ui, r, name, focus);
    Painter p = ui.painter();
    paint_field_frame(p, mirror(rect), enabled ? FieldState::Normal : FieldState::Disabled);
    if (r.has_focus) paint_field_focus(p, mirror(rect));
    const bool focused = enabled && focus.field_name == name;
    // Mirrored, the spin buttons take the left end up to 19 points in; 17 and the 4 added below
    // start the digits at 21, past them.
    const float x0 = mirror(rect).min.x + (mirror_axis() ? 17.0f : 0.0f);
    // The time reads hour, minute, second left to right in every language.
    push_mirror_span(0, 0, false);
    const float baseline = rect.min.y + std::floor((rect.height() - 8) / 2) + 7;
    const float w00 = text_width(ctx, ui_font(), "00"), wcolon = text_width(ctx, ui_font(), ":");
    const std::uint32_t shown_hour = clock24 ? time.hour : (time.hour % 12 == 0 ? 12 : time.hour % 12);
    const std::string hour = clock24 ? two(shown_hour) : std::to_string(shown_hour);
    const Rgba8 sep = theme::theme_colour(enabled ? TR::Text : TR::TextDisabled);
    std::array<Rect, 4> seg{};
    // Aligned to the right in the room of two digits, so the colon stays in place between 9 and
    // 10.
    const float hour_x = x0 + 4 + w00 - text_width(ctx, ui_font(), hour);
    seg[0] = paint_segment(ui, hour_x, baseline, hour, focused && focus.segment == 0, enabled);
    (void)caption_at(ui, x0 + 4 + w00, baseline, ":", sep);
    const float min_x = x0 + 4 + w00 + wcolon;
    seg[1] = paint_segment(ui, min_x, baseline, two(time.minute), focused && focus.segment == 1, enabled);
    (void)caption_at(ui, min_x + w00, baseline, ":", sep);
    const float sec_x = min_x + w00 + wcolon;
    seg[2] = paint_segment(ui, sec_x, baseline, two(time.second), focused && focus.segment == 2, enabled);
    if (!clock24) {
        const std::string_view mark = i18n::translate(time.hour < 12 ? "AM" : "PM");
        seg[3] = paint_segment(ui, sec_x + w00 + text_width(ctx, ui_font(), " "), baseline, mark,
                               focused && focus.segment == 3, enabled);
    }
    (void)pop_mirror_span();
    const Rect spin{{rect.max.x - 19, rect.min.y + 1}, {rect.max.x - 1, rect.max.y - 1}};
    const int f = spin_buttons(ui, mirror(spin), enabled, name);
    if (!enabled) return r;
    const std::size_t last = clock24 ? 2 : 3;
    for (std::size_t i = 0; i <= last; ++i) {
        // The segments were painted with mirroring off, so their rectangles are tested as they
        // are, without mirror().
        const Response hit = ui.interact(seg[i], Id::of("time-field", name).with(i), Sense::button());
        if (!hit.clicked()) continue;
        focus = SegmentFocus{std::string(name), i, {}};
        ctx.request_focus(id);
    }
    int m = 0;
    SegmentKeys keys;
    if (focus.field_name == name) {
        keys = read_segment_keys(ui, r.hovered);
        m = keys.vertical + f;
        if (f != 0) ctx.request_focus(id);
    } else if (f != 0) {
        // The spin buttons also work on a field without the segment focus: it takes the focus at
        // the hour, and the step applies to the hour at once.
        focus = SegmentFocus{std::string(name), 0, {}};
        ctx.request_focus(id);
        m = f;
    } else {
        return r;
    }
    if (m != 0) step_time(time, focus.segment, m);
    if (keys.horizontal != 0) {
        const auto next = static_cast<std::int64_t>(focus.segment) + keys.horizontal;
        focus.segment =
            static_cast<std::size_t>(std::clamp<std::int64_t>(next, 0, static_cast<std::int64_t>(last)));
        focus.typed.clear();
    }
    // `focused` was read before the clicks and the spin buttons, so a character arriving in the
    // frame in which these bring the field its focus is not typed.
    if (keys.typed && focused) type_time_digit(time, focus, *keys.typed, clock24);
    return r;
}

namespace {

struct DateSegment {
    std::size_t segment = 0;  // 0 weekday, 1 month, 2 day, 3 year
    std::string text;
    float reserved = 0;
    float gap = 0;
};

// Gives the segments from left to right: "Tuesday, 5 March 2024" for Dmy, "Tuesday, March 5, 2024"
// for Mdy, "2024 March 5, Tuesday" for Ymd. A segment keeps its number whatever its place.
std::vector<DateSegment> date_segments(Context& ctx, const model::Date& d, model::DateOrder order) {
    const std::string weekday(i18n::translate(kWeekdays[static_cast<std::size_t>(app::weekday_of(d))]));
    const std::string month(i18n::translate(kMonths[std::clamp<std::uint32_t>(d.month, 1, 12) - 1]));
    const std::string comma = ",";
    const bool ymd = order == model::DateOrder::Ymd;
    const std::string day = std::to_string(d.day) + (order == model::DateOrder::Dmy ? "" : comma);
    const auto w = [&](std::string_view t) { return text_width(ctx, ui_font(), t); };
    const DateSegment wd{0, ymd ? weekday : weekday + comma, 0, 5};
    const DateSegment mo{1, month, w(month), 5};
    // Room for two digits and the comma, if there is one, so the segments after the day do not
    // shift between the 9th and the 10th.
    const DateSegment dy{2, day, w(std::string("00") + (day.back() == ',' ? "," : "")), 4};
    const DateSegment yr{3, year_text(d.year), w("0000"), 4};
    std::vector<DateSegment> out;
    if (order == model::DateOrder::Dmy) out = {wd, dy, mo, yr};
    if (order == model::DateOrder::Mdy) out = {wd, mo, dy, yr};
    if (ymd) out = {yr, mo, dy, wd};
    for (DateSegment& s : out)
        if (s.segment == 0) s.reserved = w(s.text);
    return out;
}

// The drop arrow 13 points in from the field's end side, 10 below its top.
void paint_drop_arrow(Painter& p, Rect shown, bool enabled) {
    const Rgba8 ink = theme::theme_colour(enabled ? TR::Text : TR::TextDisabled);
    const float x = mirror_axis() ? shown.min.x + 13 - 7 : shown.max.x - 13;
    for (int row = 0; row < 4; ++row) {
        const auto r = static_cast<float>(row);
        p.rect_crisp({{x + r, shown.min.y + 10 + r}, {x + 7 - r, shown.min.y + 11 + r}}, ink);
    }
}

// The drop button toggles the calendar; while it is open the calendar takes the keys. True while it is.
bool calendar_step(Ui& ui, Id id, Rect rect, model::Date& date, const model::Regional& regional,
                   const model::Date& today, bool enter) {
    Context& ctx = ui.ctx();
    bool& open = ctx.memory().get_or<bool>(id.with("open"));
    const Rect drop{{rect.max.x - 20, rect.min.y}, rect.max};
    const Response button = ui.interact(mirror(drop), id.with("drop"), Sense::button());
    describe_widget(ctx, button, Role::Button, i18n::translate("Show the calendar"), true);
    if (button.clicked()) {
        open = !open;
        ctx.request_focus(id);
    }
    if (!open) {
        // Dropped while the calendar is closed, so the next opening starts at the field's date and
        // not where the last one was left.
        ctx.memory().remove(id.with("month"));
        ctx.memory().remove(id.with("cursor"));
        return false;
    }
    CalendarView view{
        ctx.memory().get_or<model::Date>(id.with("month"), model::Date{date.year, date.month, 1}),
        ctx.memory().get_or<model::Date>(id.with("cursor"), date)};
    const CalendarOutcome got = calendar_popup(ui, id, rect, date, view, regional, today, enter);
    if (got.picked) date = *got.picked;
    if (got.picked || got.closed) {
        // Looked up again, since the month and cursor entries were added to the memory after
        // `open` was taken. Those two are removed in a later frame, by the branch for the closed
        // calendar.
        ctx.memory().get_or<bool>(id.with("open")) = false;
        ctx.request_repaint();
        return false;
    }
    // The pop-up works on the local view; without this store a change of month or cursor would be
    // lost in the next frame.
    ctx.memory().get_or<model::Date>(id.with("month"), view.month) = view.month;
    ctx.memory().get_or<model::Date>(id.with("cursor"), view.cursor) = view.cursor;
    return true;
}

// The weekday steps by days, as the day does. A year is 12 months for add_months, so 29 February
// 2024 stepped up gives 28 February 2025, where typing 2025 would be refused.
void step_date(model::Date& d, std::size_t segment, int s) {
    if (segment == 0 || segment == 2) d = add_days(d, s);
    if (segment == 1) d = add_months(d, s);
    if (segment == 3) d = add_months(d, 12 * static_cast<std::int64_t>(s));
}

}  // namespace

void date_field(Ui& ui, float left, float top, model::Date& date, bool enabled, SegmentFocus& focus,
                const model::Regional& regional, const model::Date& today) {
    Context& ctx = ui.ctx();
    const std::vector<DateSegment> segs = date_segments(ctx, date, regional.order);
    float total = 5;
    std::vector<float> xs;
    for (const DateSegment& s : segs) {
        xs.push_back(total);
        total += s.reserved + s.gap;
    }
    // The 20 points after the text are the drop button's; a long translated month widens the field
    // past 188.
    const Rect rect{{left, top}, {std::max(left + 188, left + total + 20), top + 24}};
    const Id id = Id::of("date-picker", "once-at");
    // While the calendar is open its keys are its own: taken before the field's button would take Enter.
    const bool calendar = enabled && ctx.memory().get_or<bool>(id.with("open"));
    const bool enter = calendar && ui.input().consume_key({}, Key::Enter) > 0;
    if (calendar)
        ctx.lock_focus_keys(id,
                            FocusLock{.horizontal_arrows = true, .vertical_arrows = true, .escape = true});
    const Response r = ui.interact(mirror(rect), id, enabled ? Sense::button() : Sense::hover_only());
    if (enabled) take_segment_focus(ui, r, "once-at", focus);
    Painter p = ui.painter();
    paint_field_frame(p, mirror(rect), enabled ? FieldState::Normal : FieldState::Disabled);
    if (r.has_focus) paint_field_focus(p, mirror(rect));
    const bool focused = enabled && focus.field_name == std::string_view("once-at");
    const float baseline = top + std::floor((24 - 8) / 2.0f) + 7;
    // The date reads in its regional order left to right in every language; mirrored, the run keeps its
    // distance from the field's far edge.
    const float x0 = mirror_axis() ? mirror(rect).max.x - total - 5 : left;
    push_mirror_span(0, 0, false);
    std::vector<Rect> hits;
    for (std::size_t i = 0; i < segs.size(); ++i)
        hits.push_back(paint_segment(ui, x0 + xs[i], baseline, segs[i].text,
                                     focused && focus.segment == segs[i].segment, enabled));
    (void)pop_mirror_span();
    paint_drop_arrow(p, mirror(rect), enabled);
    if (!enabled) return;
    for (std::size_t i = 0; i < segs.size(); ++i)
        if (ui.interact(hits[i], id.with("field").with(segs[i].segment), Sense::button()).clicked()) {
            focus = SegmentFocus{"once-at", segs[i].segment, {}};
            ctx.request_focus(id);
        }
    // The segments must not read the keys of an open calendar, or an arrow that moves its cursor
    // would step the date as well.
    if (calendar_step(ui, id, rect, date, regional, today, enter)) return;
    if (focus.field_name != std::string_view("once-at")) return;
    const SegmentKeys keys = read_segment_keys(ui, r.hovered);
    if (keys.vertical != 0) step_date(date, focus.segment, keys.vertical);
    if (keys.horizontal != 0) {
        // Left and Right follow the places on screen, not the segment numbers. In Dmy order the
        // places hold 0, 2, 1, 3, so Right from the day at place 1 goes to place 2, the month. At
        // the ends the focus stays.
        std::size_t at = 0;
        for (std::size_t i = 0; i < segs.size(); ++i)
            if (segs[i].segment == focus.segment) at = i;
        const auto next = std::clamp<std::int64_t>(static_cast<std::int64_t>(at) + keys.horizontal, 0, 3);
        focus.segment = segs[static_cast<std::size_t>(next)].segment;
        focus.typed.clear();
    }
    if (keys.typed) type_date_digit(date, focus, *keys.typed);
}

// Works without the field being drawn. The id has to match the one date_field builds, or the
// calendar would still be open when the field comes back.
void forget_once_picker(Context& ctx, SegmentFocus& focus) {
    focus = {};
    const Id field = Id::of("date-picker", "once-at");
    ctx.memory().remove(field.with("open"));
    ctx.memory().remove(field.with("month"));
    ctx.memory().remove(field.with("cursor"));
}

}  // namespace kzo::window
