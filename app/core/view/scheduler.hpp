#pragma once
// The Scheduler window's calendar and its Files page's moves, as the scheduler's tick also reads them.

#include <chrono>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/core/view/scheduler/schedule_editor.hpp"
#include "app/core/view/scheduler/scheduler_records.hpp"
#include "app/core/view/scheduler/scheduler_state.hpp"
#include "model/item.hpp"
#include "model/queue.hpp"
#include "model/settings.hpp"
#include "platform/runtime/clock.hpp"
#include "platform/runtime/local_clock.hpp"

namespace kzo::app {

// The scheduler's calendar: local dates and times of day from the program's local clock (which alone converts
// zones, on its own thread),
// the crossing of a schedule time between two passes, the next start of a queue and the wake time before it,
// whether this computer lets a program wake it, and the duration texts of the windows.

// A local wall-clock moment: date, seconds since midnight, nanoseconds.
struct LocalDateTime {
    model::Date date;
    std::uint32_t seconds = 0;
    std::uint32_t nanos = 0;
    auto operator<=>(const LocalDateTime& other) const {
        if (auto c = date.year <=> other.date.year; c != 0) return c;
        if (auto c = date.month <=> other.date.month; c != 0) return c;
        if (auto c = date.day <=> other.date.day; c != 0) return c;
        if (auto c = seconds <=> other.seconds; c != 0) return c;
        return nanos <=> other.nanos;
    }
    bool operator==(const LocalDateTime&) const = default;
};

// Sunday = 0 ... Saturday = 6, of a valid date.
int weekday_of(const model::Date& date);
model::Date next_day(const model::Date& date);
// The wall time of a moment with its offset attached; none beyond the calendar's years.
std::optional<LocalDateTime> local_date_time(const platform::LocalTime& time);
// Now with the local clock's cached offset, no zone conversion: UTC until its thread's first pass.
std::optional<LocalDateTime> local_now(platform::LocalClock& clock = platform::LocalClock::shared());
// The local date and time of a stored time (seconds since 1970 UTC) through the program's one local clock,
// for display; none beyond the calendar's years -262143 to 262142.
std::optional<LocalDateTime> date_time_cell(std::int64_t seconds);
// The UTC moment of a local wall time as the local clock's thread resolves it: the earlier instant of an hour
// the clocks repeat, the wall time one hour later inside an hour they skip. Outer none: not answered yet (ask
// again on a later pass); inner none: no such local time.
std::optional<std::optional<std::chrono::system_clock::time_point>> utc_of_local(platform::LocalClock& clock,
                                                                                 const LocalDateTime& local);

// Whether time of day `t` lies after `previous` and at or before `now` (seconds of the day), across midnight
// when the date moved on (`day_change` +1); never when the date went back.
bool time_crossed(const model::TimeOfDay& t, std::uint32_t previous, std::uint32_t now, int day_change);

std::optional<LocalDateTime> next_queue_start(const model::Schedule& schedule, const LocalDateTime& now);
// A minute before the start, or the start when that minute has begun.
LocalDateTime wake_time_before(const LocalDateTime& start, const LocalDateTime& now);

// Codes of the answer that the schedule page and the power step compare.
enum class WakeSupport : std::uint8_t {
    TimersOff = 0,
    BatteryOff = 1,
    Allowed = 2,
    NotOnBattery = 4,
    NeedsAdmin = 5,
    NoAlarm = 6,
    MacAdmin = 7,
};
// Whether no wake can be set at all.
bool wake_impossible(WakeSupport support);
// KZO_TEST_WAKE in the test mode; no real-time clock alarm: NoAlarm; no right to set one: NeedsAdmin; else
// Allowed. Cached for 2 seconds.
WakeSupport wake_timer_support();
// Forgets the cached answer (tests).
void forget_wake_timer_support();

// "The computer will be woken on {date} at {time}", both isolated left to right, in the regional forms.
std::string wake_time_text(const model::Regional& regional, const model::Date& date, std::uint32_t seconds);

// "%Y-%m-%d %H:%M:%S" of a UTC moment.
std::string format_wake_time(std::chrono::system_clock::time_point utc);

// "{s} sec", "{m} min {s} sec", "{h} hour(s) {m} min".
std::string duration_text(double seconds);
// Seconds until a running download ends, from its size, bytes done and speed; none unless it runs with a
// known size above 1 byte per second.
std::optional<double> time_left(const model::Item& item, bool has_run, double speed);
std::string time_left_text(const model::Item& item, bool has_run, double speed);

template <class Entry>
const Entry* find_in_index(const std::unordered_map<std::uint64_t, Entry>& index, std::uint64_t id) {
    if (index.empty()) return nullptr;
    auto found = index.find(id);
    return found == index.end() ? nullptr : &found->second;
}

// The Files page's moves on a working queue's downloads: the selected rows one place up or down past the
// unselected row beside them, and the selected downloads taken out of the queue. Rows are the queue's ids
// that have a download, in queue order; ids without one keep their slots. Pure functions; a row whose id is
// not in the queue makes a move do nothing.

// Some selected row has an unselected row right after it (down) or before it (up).
bool rows_can_move(const std::vector<std::uint64_t>& rows, const std::vector<std::uint64_t>& selected,
                   bool up);
// Moves the selected rows in `items`; false when nothing could be done (a row not found).
bool move_selected_rows(std::vector<std::uint64_t>& items, const std::vector<std::uint64_t>& rows,
                        const std::vector<std::uint64_t>& selected, bool up);
// Takes every selected id out of `items`, keeping the others' order.
void remove_selected_rows(std::vector<std::uint64_t>& items, const std::vector<std::uint64_t>& selected);

// The Files page's selection after a click or a cursor move to row `target` of `rows`: Shift takes the range
// from the anchor (the target without one, the last row when it is past it), Ctrl on a click toggles, else
// the target alone; the anchor follows the target unless Shift was held.
struct FilesSelection {
    std::vector<std::uint64_t> selected;
    std::optional<std::size_t> anchor;
};
void update_files_selection(FilesSelection& s, const std::vector<std::uint64_t>& rows, std::size_t target,
                            bool shift, bool ctrl_click);
// Before a frame reacts: no cursor empties the selection, ids without a row go, an empty selection takes
// the cursor row.
void keep_files_selection(std::vector<std::uint64_t>& selected, const std::vector<std::uint64_t>& rows,
                          std::optional<std::size_t> cursor);

}  // namespace kzo::app
