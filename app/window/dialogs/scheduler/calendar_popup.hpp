#pragma once
// The one-time date field's month calendar: opened by the field's drop button below the field, in front of
// the window's content, it shows a month in six weeks starting on the regional first day of the week, with
// the field's date, today and the keyboard cursor marked. A click on a day or on "Today: ..." and Enter pick
// a date; Escape and a press outside the calendar and the field close it. Its shown month and cursor live in
// the field's memory while it is open. Window thread only.

#include <cstdint>
#include <optional>

#include "app/window/base/window_namespace.hpp"
#include "model/queue.hpp"
#include "model/settings.hpp"
#include "ui/core/context.hpp"

namespace kzo::window {

inline constexpr Vec2 kCalendarSize{208, 184};  // pt

// The date of the grid's first cell: the day on or before `month_first` that falls on `week_start`
// (0 Sunday .. 6 Saturday).
model::Date calendar_first_cell(const model::Date& month_first, std::uint8_t week_start);

// The shown month (its first day) and the cursor while the calendar is open.
struct CalendarView {
    model::Date month;
    model::Date cursor;
};

struct CalendarOutcome {
    std::optional<model::Date> picked;
    bool closed = false;  // without a pick
};

// One frame of the open calendar under `field` (the date field's rectangle, not mirrored), keyed by
// `field_id`; `enter`: the field took an Enter meant for the calendar before its own widgets ran.
CalendarOutcome calendar_popup(Ui& ui, Id field_id, Rect field, const model::Date& date, CalendarView& view,
                               const model::Regional& regional, const model::Date& today, bool enter);

}  // namespace kzo::window
