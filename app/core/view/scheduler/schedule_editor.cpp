/*
 * Turns a queue's schedule into the plain values an editor works on, and writes those values back.
 * Each optional setting is split into a tick and a value, so the editor still has something to
 * show while the setting is off. Numbers travel as text and are only parsed, defaulted and clamped
 * on the way back, so half-typed input never reaches the queue.
 */
#include "app/core/view/scheduler/schedule_editor.hpp"

#include <algorithm>
#include <charconv>
#include <limits>

#include "platform/text/text.hpp"

namespace kzo::app {
namespace {

// The editor holds the turn-off choice as an index into this table, and both directions use it, so
// its order must match the order in which the choices are offered.
constexpr std::array<model::TurnOff, 3> kTurnOffChoices = {model::TurnOff::ShutDown, model::TurnOff::Sleep,
                                                           model::TurnOff::Hibernate};

model::TimeOfDay valid_or(const model::TimeOfDay& t, const model::TimeOfDay& fallback) {
    return model::effective_time(t).value_or(fallback);
}

}  // namespace

ScheduleEditor schedule_editor_of(const model::Queue& queue, const platform::Clock& clock) {
    const model::Schedule& s = queue.schedule;
    ScheduleEditor e;
    e.retries_text = std::to_string(s.retries.value_or(10));
    e.retries_set = s.retries.has_value();
    e.files_at_once_text = std::to_string(queue.files_at_once);
    e.program_text = s.open_when_done.value_or("");
    e.program_set = s.open_when_done.has_value();
    e.once_set = s.once.has_value();
    auto once = model::effective_date(s.once);
    // A date that is missing or not valid shows as today.
    e.once_date = once ? *once : local_today(clock);
    e.start_on_startup = s.start_on_startup;
    e.start_set = s.start_at.has_value();
    if (s.start_at) e.start_time = *s.start_at;
    e.stop_set = s.stop_at.has_value();
    if (s.stop_at) e.stop_time = *s.stop_at;
    e.days = s.days;
    e.hang_up = s.hang_up;
    e.exit_when_done = s.exit_when_done;
    e.force_close = s.force_close;
    e.wake = s.wake;
    e.turn_off_set = s.turn_off.has_value();
    if (s.turn_off) {
        auto at = std::find(kTurnOffChoices.begin(), kTurnOffChoices.end(), *s.turn_off);
        e.turn_off_choice = static_cast<std::uint32_t>(at - kTurnOffChoices.begin());
    }
    return e;
}

// Takes one leading plus and then ASCII digits alone: "+5" is 5, while "-5", " 5" and "" give
// none. A number too large for 32 bits, such as 4294967296, also gives none instead of wrapping.
std::optional<std::uint32_t> read_whole_number(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    for (char c : text)
        if (c < '0' || c > '9') return std::nullopt;
    std::uint32_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

void write_schedule_editor(const ScheduleEditor& e, model::Queue& queue) {
    model::Schedule& s = queue.schedule;
    s.start_on_startup = e.start_on_startup;
    s.start_at = e.start_set ? std::optional(valid_or(e.start_time, {23, 0, 0})) : std::nullopt;
    // The one-time date stays even while the clock start is off.
    s.once = e.once_set ? std::optional(e.once_date) : std::nullopt;
    s.days = e.days;
    s.stop_at = e.stop_set ? std::optional(valid_or(e.stop_time, {7, 30, 0})) : std::nullopt;
    // Ticked with unreadable text stores 10, and "0" is raised to 1. Unticked stores none.
    if (e.retries_set)
        s.retries = std::max<std::uint32_t>(read_whole_number(e.retries_text).value_or(10), 1);
    else
        s.retries.reset();
    std::string_view program = platform::trim_unicode_space(e.program_text);
    s.open_when_done = e.program_set && !program.empty() ? std::optional(std::string(program)) : std::nullopt;
    s.hang_up = e.hang_up;
    s.exit_when_done = e.exit_when_done;
    // Keeps the index inside the table; anything past the end takes the last choice.
    std::uint32_t choice = std::min<std::uint32_t>(e.turn_off_choice, kTurnOffChoices.size() - 1);
    s.turn_off = e.turn_off_set ? std::optional(kTurnOffChoices[choice]) : std::nullopt;
    s.force_close = e.turn_off_set && e.force_close;
    s.wake = e.wake;
    // "0" becomes 1, "150" becomes 99 and unreadable text becomes 4.
    queue.files_at_once =
        std::clamp<std::uint32_t>(read_whole_number(e.files_at_once_text).value_or(4), 1, 99);
}

}  // namespace kzo::app
