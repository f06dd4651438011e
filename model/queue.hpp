#pragma once
// Download queues and their schedules, as the list file's "queues" member holds them, and their readers.
// The readers check only the JSON form and the integer ranges: a start time of 25:99:99 or a date of
// 2025-13-40 is kept as read, and the scheduler clamps (see effective_* below).

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/error.hpp"
#include "json/reader.hpp"
#include "json/value.hpp"
#include "json/writer.hpp"

namespace kzo::model {

enum class TurnOff : std::uint8_t { ShutDown, Sleep, Hibernate };

// [hour, minute, second] and [year, month, day], as read.
struct TimeOfDay {
    std::uint8_t hour = 0;
    std::uint8_t minute = 0;
    std::uint8_t second = 0;
    bool operator==(const TimeOfDay&) const = default;
};

struct Date {
    std::int32_t year = 0;
    std::uint32_t month = 0;
    std::uint32_t day = 0;
    bool operator==(const Date&) const = default;
};

struct Schedule {
    bool start_on_startup = false;
    std::optional<TimeOfDay> start_at;
    std::array<bool, 7> days{true, true, true, true, true, true, true};  // in the scheduler's weekday order
    std::optional<TimeOfDay> stop_at;
    std::optional<std::uint32_t> retries;
    std::optional<Date> once;
    std::optional<std::string> open_when_done;
    bool hang_up = false;
    bool exit_when_done = false;
    std::optional<TurnOff> turn_off;
    bool force_close = false;
    bool wake = false;

    bool operator==(const Schedule&) const = default;
};

struct Queue {
    std::string name;
    std::uint32_t files_at_once = 0;
    std::vector<std::uint64_t> items;  // download numbers, in queue order
    bool sync = false;
    Schedule schedule;

    bool operator==(const Queue&) const = default;
};

// The "queues" member from JSON text: errors end with " at line L column C". `max_depth` is the nesting
// budget of the whole document (the containing list file's object counts as one level).
std::expected<std::vector<Queue>, json::Error> read_queue_list_text(std::string_view text,
                                                                    std::size_t max_depth = 127);
// The same from a value already parsed (positions, when it has them, come from it).
std::expected<std::vector<Queue>, json::Error> read_queue_list(const json::Value& v);
// One schedule, object or array form.
std::expected<Schedule, json::Error> read_schedule(const json::Value& v);

// The "queues" member as the list file writes it.
void write_queue_list(const std::vector<Queue>& queues, json::Writer& w);
std::expected<std::string, json::Error> queue_list_to_text(const std::vector<Queue>& queues,
                                                           bool pretty = true);

// Scheduler-side views of values kept as read.
// A time whose hour, minute or second is out of range is no time at all.
std::optional<TimeOfDay> effective_time(const std::optional<TimeOfDay>& t);
// A date that is no calendar date (month 13, 31 April, 29 February of a common year) is none.
std::optional<Date> effective_date(const std::optional<Date>& d);

}  // namespace kzo::model
