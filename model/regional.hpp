#pragma once
// The date and time conventions of the user's locale.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "model/queue.hpp"
#include "model/settings.hpp"

namespace kzo::model {

// From the locale that LC_ALL, LC_TIME or LANG names (the date and time formats and, where the C library
// has it, the first weekday), falling back to what the locale's name implies. `custom` is false.
Regional regional_from_locale();

// The same from explicit formats: `date_format` and `time_format` as nl_langinfo gives them (strftime
// conversions), `first_weekday` 0 Sunday .. 6 Saturday when known.
Regional regional_from_formats(std::string_view date_format, std::string_view time_format,
                               std::optional<std::uint8_t> first_weekday);
// From a locale name alone ("en_US.UTF-8", "de_DE", "C"); for locales the C library does not have.
Regional regional_from_locale_name(std::string_view name);
// The formats in force for the settings' choice: with `custom` the record itself (a week start above 6 read
// as Sunday's place in the list); else the locale's, read afresh.
Regional effective_regional(const Regional& record);
// The process's one record that every date and time text reads: `effective_regional` of the settings'
// record, stored at start-up and at each apply of edited settings. Before the first, the locale's, read on
// each call.
void publish_regional(const Regional& record);
Regional regional_settings();

// A calendar date in the record's order: 05/03/2025, 03/05/2025 or 2025-03-05 (the year unpadded, signed).
std::string format_date(const Regional& regional, const Date& date);
// 09:41:07 on a 24-hour clock; 9:41:07 PM (the translated mark, hour 0 shown as 12) on a 12-hour one.
std::string time_of_day_text(std::uint32_t hour, std::uint32_t minute, std::uint32_t second, bool clock24);
// The date, one space, the time of `seconds` since midnight.
std::string format_date_time(const Regional& regional, const Date& date, std::uint32_t seconds);

}  // namespace kzo::model
