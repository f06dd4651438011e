#pragma once
// A queue's stored schedule as the Scheduler's editable fields, and those fields written back. Stored
// schedules leave unset what the user never set; the editor always shows a value.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "model/queue.hpp"
#include "platform/runtime/clock.hpp"
#include "platform/runtime/local_clock.hpp"

namespace kzo::app {

struct ScheduleEditor {
    std::string retries_text;  // "10" when unset
    bool retries_set = false;
    std::string files_at_once_text;
    std::string program_text;  // the file to open when done
    bool program_set = false;
    bool once_set = false;
    model::Date once_date;  // today when unset or no calendar date
    bool start_on_startup = false;
    bool start_set = false;
    model::TimeOfDay start_time{23, 0, 0};
    bool stop_set = false;
    model::TimeOfDay stop_time{7, 30, 0};
    std::array<bool, 7> days{};
    bool hang_up = false;
    bool exit_when_done = false;
    bool force_close = false;
    bool wake = false;
    bool turn_off_set = false;
    std::uint32_t turn_off_choice = 0;  // 0 ShutDown, 1 Sleep, 2 Hibernate

    bool operator==(const ScheduleEditor&) const = default;
};

// Today's local date by the clock, with the local clock's cached offset (UTC until its first pass).
model::Date local_today(const platform::Clock& clock,
                        platform::LocalClock& local = platform::LocalClock::shared());

ScheduleEditor schedule_editor_of(const model::Queue& queue,
                                  const platform::Clock& clock = platform::default_clock());

// An unsigned 32-bit decimal number with at most one leading "+"; none for an empty text, a sign alone,
// any other character, or a value beyond 32 bits.
std::optional<std::uint32_t> read_whole_number(std::string_view text);

// Writes the fields into the queue's schedule and files at once. Retries: unreadable gives 10, 0 gives 1.
// Files at once: unreadable gives 4, 0 gives 1, above 99 gives 99. A program text of blanks is none.
// A time outside 0-23:0-59 cannot come from the editor and is kept out: the stored default is written.
void write_schedule_editor(const ScheduleEditor& editor, model::Queue& queue);

}  // namespace kzo::app
