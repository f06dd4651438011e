/*
 * Converts queues and their schedules to and from JSON through tables that pair each struct member
 * with its name in the file and, where needed, a codec of its own. The Queue table reaches the
 * Schedule table through the member's type, and that one uses the time, date and day codecs
 * defined first. Reading passes errors back as values and does not judge whether a time or date
 * makes sense. That is left to effective_time() and effective_date(), which callers apply when
 * they use the value.
 */
#include "model/queue.hpp"

#include "json/codec.hpp"
#include "json/record.hpp"
#include "model/settings_file/settings_codecs.hpp"

namespace kzo::model {

namespace {

// A time is an array of three small integers in the file. [25, 99, 99] reads, since each number
// fits eight bits, and effective_time() turns it down later.
struct TimeCodec {
    static std::expected<TimeOfDay, json::Error> read(const json::Value& v,
                                                      const json::ReadOptions& options) {
        auto t = json::Codec<std::tuple<std::uint8_t, std::uint8_t, std::uint8_t>>::read(v, options);
        if (!t) return std::unexpected(std::move(t.error()));
        return TimeOfDay{std::get<0>(*t), std::get<1>(*t), std::get<2>(*t)};
    }
    static void write(const TimeOfDay& t, json::Writer& w) {
        json::Codec<std::tuple<std::uint8_t, std::uint8_t, std::uint8_t>>::write({t.hour, t.minute, t.second},
                                                                                 w);
    }
};

// The year is signed, while month and day are unsigned. [2025, 13, 40] therefore reads as it
// stands, and effective_date() rejects it.
struct DateCodec {
    static std::expected<Date, json::Error> read(const json::Value& v, const json::ReadOptions& options) {
        auto d = json::Codec<std::tuple<std::int32_t, std::uint32_t, std::uint32_t>>::read(v, options);
        if (!d) return std::unexpected(std::move(d.error()));
        return Date{std::get<0>(*d), std::get<1>(*d), std::get<2>(*d)};
    }
    static void write(const Date& d, json::Writer& w) {
        json::Codec<std::tuple<std::int32_t, std::uint32_t, std::uint32_t>>::write({d.year, d.month, d.day},
                                                                                   w);
    }
};

using OptionalTime = codec::Optional<TimeCodec, TimeOfDay>;
using OptionalDate = codec::Optional<DateCodec, Date>;
using OptionalTurnOff = codec::Optional<codec::Enum<TurnOff>, TurnOff>;
using DayFlags = codec::Fixed<codec::Bool, bool, 7>;

}  // namespace

}  // namespace kzo::model

namespace kzo::json {

// These strings are what saved files contain, so renaming one would leave values already written
// unrecognised.
template <>
struct Enumeration<model::TurnOff> {
    static constexpr std::string_view name = "TurnOff";
    static constexpr auto variants = std::to_array<Variant<model::TurnOff>>({
        {"ShutDown", model::TurnOff::ShutDown},
        {"Sleep", model::TurnOff::Sleep},
        {"Hibernate", model::TurnOff::Hibernate},
    });
};

// No field here is marked required, unlike most of those of Queue. A second template argument
// names the codec for members that need one of the aliases above. This specialisation has to be
// declared before anything instantiates the codec for Schedule.
template <>
struct Record<model::Schedule> {
    static constexpr std::string_view name = "Schedule";
    static constexpr auto fields = std::to_array<Field<model::Schedule>>({
        field<&model::Schedule::start_on_startup>("start_on_startup"),
        field<&model::Schedule::start_at, model::OptionalTime>("start_at"),
        field<&model::Schedule::days, model::DayFlags>("days"),
        field<&model::Schedule::stop_at, model::OptionalTime>("stop_at"),
        field<&model::Schedule::retries>("retries"),
        field<&model::Schedule::once, model::OptionalDate>("once"),
        field<&model::Schedule::open_when_done>("open_when_done"),
        field<&model::Schedule::hang_up>("hang_up"),
        field<&model::Schedule::exit_when_done>("exit_when_done"),
        field<&model::Schedule::turn_off, model::OptionalTurnOff>("turn_off"),
        field<&model::Schedule::force_close>("force_close"),
        field<&model::Schedule::wake>("wake"),
    });
};

// The schedule is the only member not marked required, so a queue without one still reads.
template <>
struct Record<model::Queue> {
    static constexpr std::string_view name = "Queue";
    static constexpr auto fields = std::to_array<Field<model::Queue>>({
        field<&model::Queue::name>("name").required(),
        field<&model::Queue::files_at_once>("files_at_once").required(),
        field<&model::Queue::items>("items").required(),
        field<&model::Queue::sync>("sync").required(),
        field<&model::Queue::schedule>("schedule"),
    });
};

}  // namespace kzo::json

namespace kzo::model {

namespace {

// Shared by both readers below, so a schedule is read by the same rules alone or inside a queue.
const json::ReadOptions kTextOptions{json::ExtraElements::TrailingCharacters};

// 2024 and 2000 are leap years; 1900 is not, being divisible by 100 but not by 400.
bool leap_year(std::int32_t y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

}  // namespace

// The nesting limit acts during parsing only. After that the value takes the same path as one that
// was parsed elsewhere.
std::expected<std::vector<Queue>, json::Error> read_queue_list_text(std::string_view text,
                                                                    std::size_t max_depth) {
    json::ParseOptions options;
    options.max_depth = max_depth;
    auto v = json::parse(text, options);
    if (!v) return std::unexpected(std::move(v.error()));
    return read_queue_list(*v);
}

std::expected<std::vector<Queue>, json::Error> read_queue_list(const json::Value& v) {
    return json::Codec<std::vector<Queue>>::read(v, kTextOptions);
}

std::expected<Schedule, json::Error> read_schedule(const json::Value& v) {
    return json::Codec<Schedule>::read(v, kTextOptions);
}

void write_queue_list(const std::vector<Queue>& queues, json::Writer& w) {
    json::Codec<std::vector<Queue>>::write(queues, w);
}

std::expected<std::string, json::Error> queue_list_to_text(const std::vector<Queue>& queues, bool pretty) {
    return json::write_text(queues, json::WriteOptions{pretty});
}

std::optional<TimeOfDay> effective_time(const std::optional<TimeOfDay>& t) {
    // The fields are unsigned, so upper bounds are enough. 23:59:59 passes, while 24:00:00 is
    // dropped whole rather than clamped to the nearest valid time.
    if (!t || t->hour > 23 || t->minute > 59 || t->second > 59) return std::nullopt;
    return t;
}

std::optional<Date> effective_date(const std::optional<Date>& d) {
    // The month has to be checked before the next lines use it as an index into the table of
    // twelve.
    if (!d || d->month < 1 || d->month > 12 || d->day < 1) return std::nullopt;
    static constexpr std::uint32_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // February 2024 gives 28 + 1 = 29, so the 29th is kept; February 2025 gives 28, and the 29th
    // comes back as no date.
    std::uint32_t last = kDays[d->month - 1] + (d->month == 2 && leap_year(d->year) ? 1 : 0);
    if (d->day > last) return std::nullopt;
    return d;
}

}  // namespace kzo::model
