#pragma once
// The Schedule page's segmented fields: the time field (hour, minute, second and, on a 12-hour clock,
// AM/PM) and the one-time date field (weekday, day, month, year in the regional order) with its calendar
// pop-up. One field at a time holds the segment focus; the arrow keys, the wheel and the spin buttons step
// the focused segment, digits type it, Left and Right move between segments. Typing never makes an invalid
// time or date: times are clamped, a day that does not exist is ignored. Window thread only.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/window/base/window_namespace.hpp"
#include "model/queue.hpp"
#include "model/settings.hpp"
#include "ui/core/context.hpp"

namespace kzo::window {

struct SegmentFocus {
    std::optional<std::string> field_name;  // "start-at", "stop-at" or "once-at"
    std::size_t segment = 0;
    std::string typed;  // the digits typed into the focused segment so far
    bool operator==(const SegmentFocus&) const = default;
};

// The month index moved by n with the day kept or lowered until it exists (31 January + 1: 28/29 February);
// the year kept within 1 to 9999, so no step stores an invalid date.
model::Date add_months(const model::Date& date, std::int64_t n);
// The same month and day in `year`; none when that day does not exist there.
std::optional<model::Date> with_year(const model::Date& date, std::int32_t year);
model::Date add_days(const model::Date& date, std::int64_t n);
std::string year_text(std::int32_t year);

// A typed digit, a step or a segment move applied to a time of the focused field (the pure rules of the
// time field): `digit` on segment 0..2, or the AM/PM letter on segment 3.
void type_time_digit(model::TimeOfDay& t, SegmentFocus& f, char digit, bool clock24);
void step_time(model::TimeOfDay& t, std::size_t segment, int step);
// A typed digit on a date segment (1 month, 2 day, 3 year; 0 the weekday ignores digits).
void type_date_digit(model::Date& d, SegmentFocus& f, char digit);

// `rect` before any widening; the field's id is ("time-picker", name).
Response time_picker(Ui& ui, Rect rect, model::TimeOfDay& time, bool enabled, std::string_view name,
                     SegmentFocus& focus, const model::Regional& regional);
// 24 points high from (left, top), at least 188 wide; id ("date-picker", "once-at").
void date_field(Ui& ui, float left, float top, model::Date& date, bool enabled, SegmentFocus& focus,
                const model::Regional& regional, const model::Date& today);

// Closes the date field's pop-up and clears the segment focus.
void forget_once_picker(Context& ctx, SegmentFocus& focus);

}  // namespace kzo::window
