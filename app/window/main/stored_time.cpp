/*
 * Turns times kept as text such as "Mar 07 14:05:09 2025" into epoch seconds or into the text
 * shown to the user. Parsing to seconds goes through the computer's time zone, while showing a
 * stored text works on its wall time alone. For showing, a strict fixed-position reader is tried
 * first and a looser sscanf one second; text neither accepts is shown unchanged. Epoch seconds and
 * stored texts meet in one formatter, so both look alike.
 */
#include "app/window/main/stored_time.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>

#include "app/core/view/scheduler.hpp"
#include "app/window/base/window_namespace.hpp"
#include "i18n/size_text.hpp"
#include "model/regional.hpp"

namespace kzo::window {

// Gives none for blank text, a malformed time or one mktime cannot place. The text is copied to a
// string first because sscanf needs a terminating null, which a view need not have.
std::optional<std::int64_t> parse_stored_time(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return std::nullopt;
    const auto last = text.find_last_not_of(" \t\r\n");
    const std::string trimmed(text.substr(first, last - first + 1));
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char month[4] = {};
    std::tm tm{};
    int used = 0;
    // %n isn't counted among the six conversions; it records how far the scan got. Comparing that
    // with the length rejects trailing text, such as "Mar 07 14:05:09 2025 x".
    if (std::sscanf(trimmed.c_str(), "%3s %d %d:%d:%d %d%n", month, &tm.tm_mday, &tm.tm_hour, &tm.tm_min,
                    &tm.tm_sec, &tm.tm_year, &used) != 6 ||
        static_cast<std::size_t>(used) != trimmed.size()) {
        return std::nullopt;
    }
    // Stays -1 when no month name matches, which the range check below turns into none.
    tm.tm_mon = -1;
    for (int i = 0; i < 12; ++i) {
        if (std::string_view(month) == kMonths[i]) tm.tm_mon = i;
    }
    if (tm.tm_mon < 0 || tm.tm_mday < 1 || tm.tm_mday > 31 || tm.tm_hour > 23 || tm.tm_min > 59 ||
        tm.tm_sec > 60 || tm.tm_year < 1900 || tm.tm_year > 9999) {
        return std::nullopt;
    }
    tm.tm_year -= 1900;
    // With -1, mktime itself works out whether summer time was in force at that local time.
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    if (t == static_cast<std::time_t>(-1)) return std::nullopt;
    return static_cast<std::int64_t>(t);
}

namespace {

// The stored form exactly ("Mar 07 14:05:09 2025"), read without sscanf: every time the list file writes.
struct StoredFields {
    int year, month, day, hour, minute, second;  // month 0 to 11
};

// Checks only shape and digits, so "Mar 99 99:99:99 2025" still gives fields; the caller checks
// the ranges. The length test comes first, which keeps every index below inside the text.
std::optional<StoredFields> canonical_fields(std::string_view text) {
    static constexpr std::string_view kMonths = "JanFebMarAprMayJunJulAugSepOctNovDec";
    if (text.size() != 20 || text[3] != ' ' || text[6] != ' ' || text[9] != ':' || text[12] != ':' ||
        text[15] != ' ')
        return std::nullopt;
    const auto number = [&](std::size_t at, std::size_t n) -> std::optional<int> {
        int value = 0;
        for (std::size_t i = at; i < at + n; ++i) {
            if (text[i] < '0' || text[i] > '9') return std::nullopt;
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    const auto at = kMonths.find(text.substr(0, 3));
    const auto day = number(4, 2), hour = number(7, 2), minute = number(10, 2), second = number(13, 2),
               year = number(16, 4);
    // A month must start at a multiple of 3 in the joined names: "Mar" is found at 6 and gives 2,
    // while "anF" is found at 1 and is refused.
    if (at == std::string_view::npos || at % 3 != 0 || !day || !hour || !minute || !second || !year)
        return std::nullopt;
    return StoredFields{*year, static_cast<int>(at / 3), *day, *hour, *minute, *second};
}

// The stored fields as one wall time, a day or second past the month's or minute's end carried on; no zone.
app::LocalDateTime wall_of(const StoredFields& f) {
    namespace c = std::chrono;
    const c::sys_days month_start{c::year(f.year) / c::month(static_cast<unsigned>(f.month + 1)) / 1};
    // Adding days and seconds as plain numbers does the carrying: February 31 2025 lands on March
    // 3, and 23:59:60 becomes 00:00:00 the next day.
    const std::int64_t wall = (month_start.time_since_epoch().count() + f.day - 1) * 86400 + f.hour * 3600 +
                              f.minute * 60 + f.second;
    // Division rounds toward zero, so times before 1970 need one day less: a wall of -1 gives day
    // -1 and second 86399, not day 0 with a negative second.
    const std::int64_t day_number = wall / 86400 - (wall % 86400 < 0 ? 1 : 0);
    const c::year_month_day date{c::sys_days{c::days{day_number}}};
    return {model::Date{static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                        static_cast<unsigned>(date.day())},
            static_cast<std::uint32_t>(wall - day_number * 86400), 0};
}

// The stored form read loosely (white space around it, a one-digit day, a leap second), as sscanf does.
std::optional<StoredFields> loose_fields(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return std::nullopt;
    const auto last = text.find_last_not_of(" \t\r\n");
    const std::string trimmed(text.substr(first, last - first + 1));
    static constexpr std::string_view kMonths = "JanFebMarAprMayJunJulAugSepOctNovDec";
    char month[4] = {};
    StoredFields f{};
    int used = 0;
    if (std::sscanf(trimmed.c_str(), "%3s %d %d:%d:%d %d%n", month, &f.day, &f.hour, &f.minute, &f.second,
                    &f.year, &used) != 6 ||
        static_cast<std::size_t>(used) != trimmed.size())
        return std::nullopt;
    // %3s also accepts shorter words, and "J" alone would be found at 0 and pass for January;
    // hence the length check.
    const auto at = std::string_view(month).size() == 3 ? kMonths.find(month) : std::string_view::npos;
    if (at == std::string_view::npos || at % 3 != 0 || f.day < 1 || f.day > 31 || f.hour < 0 || f.hour > 23 ||
        f.minute < 0 || f.minute > 59 || f.second < 0 || f.second > 60 || f.year < 1900 || f.year > 9999)
        return std::nullopt;
    f.month = static_cast<int>(at / 3);
    return f;
}

// Seconds count from midnight: 50709 splits into 14, 5 and 9. In the stored style the day is
// padded to two digits; everything else is left to the regional formats.
std::string wall_text(const app::LocalDateTime& local, const model::Regional& regional) {
    const model::Date& date = local.date;
    // English without formats of the user's own reads as stored ("Mar 07 ... 2025"), on the locale's clock.
    if (!regional.custom && i18n::is_english()) {
        static constexpr std::string_view kMonths = "JanFebMarAprMayJunJulAugSepOctNovDec";
        const std::string day = std::to_string(date.day);
        return std::string(kMonths.substr(static_cast<std::size_t>(date.month - 1) * 3, 3)) + " " +
               (day.size() < 2 ? "0" + day : day) + " " +
               model::time_of_day_text(local.seconds / 3600, local.seconds / 60 % 60, local.seconds % 60,
                                       regional.clock24) +
               " " + std::to_string(date.year);
    }
    return model::format_date_time(regional, date, local.seconds);
}

}  // namespace

// Gives empty text when the seconds have no local date and time.
std::string date_text(std::int64_t seconds, const model::Regional& regional) {
    const auto local = app::date_time_cell(seconds);
    return local ? wall_text(*local, regional) : std::string();
}

std::string stored_time_text(std::string_view text) {
    std::string out;
    StoredTimes().append(out, text);
    return out;
}

void StoredTimes::append(std::string& out, std::string_view text) {
    // The stored time is already the local wall time: shown as it is, with no zone to convert through.
    auto f = canonical_fields(text);
    // A leap second such as 23:59:60 fails here but is accepted by the loose reader, then carried
    // into the next minute. Hour 24 fails both, so that text is appended as it came.
    if (!f || f->day < 1 || f->day > 31 || f->hour > 23 || f->minute > 59 || f->second > 59 || f->year < 1900)
        f = loose_fields(text);
    out += f ? wall_text(wall_of(*f), regional_) : std::string(text);
}

}  // namespace kzo::window
