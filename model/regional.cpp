/*
 * Decides how dates, times and the start of the week are shown, and writes dates and times as
 * text. The choice comes from the system locale's format strings when that locale loads, else from
 * tables keyed by region, and a record marked custom goes ahead of both. publish_regional()
 * resolves a record and stores it in one process-wide slot behind a shared lock, and
 * regional_settings() hands out copies of it. The formatting functions keep no state here and work
 * from the arguments they are given.
 */
#include "model/regional.hpp"

#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "i18n/translate.hpp"

namespace kzo::model {

namespace {

// The locale that decides date and time formats, by the POSIX precedence.
std::string time_locale_name() {
    // The first variable that is set and not empty wins: an empty LC_ALL with LANG at
    // "de_DE.UTF-8" gives the latter.
    for (const char* variable : {"LC_ALL", "LC_TIME", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value) return value;
    }
    return "C";
}

// The two-letter region of a name such as "en_US.UTF-8@euro"; empty when it has none.
std::string_view region_of(std::string_view name) {
    // For "en_US.UTF-8@euro" the rest is "US.UTF-8@euro", cut at the dot to "US". A name without a
    // dot or at sign is kept to its end. The result is a view into the name, so the name must
    // outlive it.
    auto underscore = name.find('_');
    if (underscore == std::string_view::npos) return {};
    std::string_view rest = name.substr(underscore + 1);
    return rest.substr(0, rest.find_first_of(".@"));
}

bool among(std::string_view region, std::initializer_list<std::string_view> list) {
    for (std::string_view r : list)
        if (r == region) return true;
    return false;
}

#ifdef __GLIBC__
// The weekday of a yyyymmdd date, 0 Sunday (Sakamoto's method).
int weekday_of(unsigned long yyyymmdd) {
    int y = static_cast<int>(yyyymmdd / 10000);
    int m = static_cast<int>(yyyymmdd / 100 % 100);
    int d = static_cast<int>(yyyymmdd % 100);
    static constexpr std::array<int, 12> kOffsets = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    // Keeps a malformed month from indexing outside the table; such a date counts as Sunday.
    if (m < 1 || m > 12) return 0;
    // January and February count with the year before, which puts the leap day at the end of the
    // counted year. For 19971130 the sum is 1997 + 499 - 19 + 4 + 2 + 30 = 2513, a multiple of 7,
    // so it is a Sunday.
    if (m < 3) y -= 1;
    return (y + y / 4 - y / 100 + y / 400 + kOffsets[static_cast<std::size_t>(m - 1)] + d) % 7;
}
#endif

}  // namespace

Regional regional_from_formats(std::string_view date_format, std::string_view time_format,
                               std::optional<std::uint8_t> first_weekday) {
    Regional r;
    // npos is larger than any real position, so a part the format lacks sorts after those it has.
    // Only the first place of each part is noted.
    std::size_t year = std::string_view::npos, month = std::string_view::npos, day = std::string_view::npos;
    auto note = [](std::size_t& slot, std::size_t at) {
        if (slot == std::string_view::npos) slot = at;
    };
    for (std::size_t i = 0; i + 1 < date_format.size(); ++i) {
        if (date_format[i] != '%') continue;
        std::size_t at = i;
        // Stepping past the character after the percent sign keeps the second half of "%%" from
        // starting a new specifier.
        char c = date_format[++i];
        // Skips one modifier, so "%-d" counts as a day and "%Ey" as a year.
        if (c == 'E' || c == 'O' || c == '-' || c == '_' || c == '0' || c == '^' || c == '#') {
            if (i + 1 >= date_format.size()) break;
            c = date_format[++i];
        }
        switch (c) {
            case 'Y':
            case 'y':
            case 'G':
            case 'g':
            case 'C':
                note(year, at);
                break;
            case 'm':
            case 'b':
            case 'B':
            case 'h':
                note(month, at);
                break;
            case 'd':
            case 'e':
                note(day, at);
                break;
            case 'D':
                // "%D" stands for month/day/year in one specifier; the added 1 and 2 only record
                // that order.
                note(month, at);
                note(day, at + 1);
                note(year, at + 2);
                break;
            case 'F':
                note(year, at);
                note(month, at + 1);
                note(day, at + 2);
                break;
            default:
                break;
        }
    }
    // "%d.%m.%Y" puts day at 0, month at 3 and year at 6, which gives Dmy. An empty format leaves
    // all three at npos, fails both tests and gives Dmy as well.
    if (year < day && year < month)
        r.order = DateOrder::Ymd;
    else if (month < day)
        r.order = DateOrder::Mdy;
    else
        r.order = DateOrder::Dmy;
    r.clock24 = false;
    for (std::size_t i = 0; i + 1 < time_format.size(); ++i) {
        if (time_format[i] != '%') continue;
        char c = time_format[++i];
        if (c == 'E' || c == 'O') {
            if (i + 1 >= time_format.size()) break;
            c = time_format[++i];
        }
        // A format with none of these, such as "%I:%M:%S %p", stays on the 12-hour clock.
        if (c == 'H' || c == 'k' || c == 'T' || c == 'R') r.clock24 = true;
    }
    if (first_weekday) r.week_start = static_cast<std::uint8_t>(*first_weekday % 7);
    return r;
}

Regional regional_from_locale_name(std::string_view name) {
    std::string_view region = region_of(name);
    Regional r;
    if (among(region, {"US", "PH", "FM", "MH", "PW", "BZ"}))
        r.order = DateOrder::Mdy;
    else if (among(region, {"CN", "JP", "KR", "TW", "HU", "LT", "MN", "IR", "SE", "CA"}))
        r.order = DateOrder::Ymd;
    // An empty region, as "C" has, is in none of the lists: it gets the 24-hour clock and a week
    // starting on Monday (1). In week_start, 0 is Sunday and 6 Saturday.
    r.clock24 = !among(region, {"US", "CA", "AU", "NZ", "IN", "PH", "PK", "EG", "SA", "BD", "MY", "CO"});
    if (among(region, {"US", "CA", "JP", "BR", "IL", "PH", "MX", "IN", "KR", "TW", "HK", "ZA", "PE", "CO"}))
        r.week_start = 0;
    else if (among(region, {"AE", "EG", "SA", "QA", "KW", "BH", "OM", "DZ", "IQ", "JO", "LY", "SY", "SD"}))
        r.week_start = 6;
    else
        r.week_start = 1;
    return r;
}

Regional regional_from_locale() {
    std::string name = time_locale_name();
    // Makes a separate locale object, so the process's own locale is not changed. It is null when
    // the system has no such locale, and the region tables then decide.
    locale_t loc = newlocale(LC_TIME_MASK, name.c_str(), static_cast<locale_t>(nullptr));
    if (!loc) return regional_from_locale_name(name);
    // Copied into strings because the returned text belongs to the locale object, which is freed
    // below.
    std::string date_format = nl_langinfo_l(D_FMT, loc);
    std::string time_format = nl_langinfo_l(T_FMT, loc);
    std::optional<std::uint8_t> first;
#ifdef __GLIBC__
    // glibc: the first weekday counts from the day `week_1stday` names, 1 being that day.
    const char* first_text = nl_langinfo_l(_NL_TIME_FIRST_WEEKDAY, loc);
    // The day comes back as a yyyymmdd number in the pointer's place.
    auto week_1stday = static_cast<unsigned long>(
        reinterpret_cast<std::uintptr_t>(nl_langinfo_l(_NL_TIME_WEEK_1STDAY, loc)) & 0xFFFFFFFFu);
    // The first byte is a small number, not a digit character. With a base day of 19971130, a
    // Sunday (0), and a value of 2, the result is (0 + 2 - 1) % 7 = 1, Monday.
    if (first_text && first_text[0] >= 1 && first_text[0] <= 7) {
        int base = weekday_of(week_1stday);
        first = static_cast<std::uint8_t>((base + first_text[0] - 1) % 7);
    }
#endif
    freelocale(loc);
    if (date_format.empty()) return regional_from_locale_name(name);
    // When the C library gave no usable first weekday, only that part is taken from the region
    // tables; the formats still decide the rest.
    if (!first) first = regional_from_locale_name(name).week_start;
    return regional_from_formats(date_format, time_format, first);
}

namespace {

std::string two_digits(std::uint32_t n) {
    char buf[16];
    // The remainder keeps the text at two digits: 7 gives "07" and 123 gives "23".
    std::snprintf(buf, sizeof buf, "%02u", n % 100);
    return buf;
}

}  // namespace

std::string format_date(const Regional& regional, const Date& date) {
    const std::string year = std::to_string(date.year);
    const std::string month = two_digits(date.month);
    const std::string day = two_digits(date.day);
    switch (regional.order) {
        case DateOrder::Mdy:
            return month + "/" + day + "/" + year;
        case DateOrder::Ymd:
            return year + "-" + month + "-" + day;
        case DateOrder::Dmy:
            break;
    }
    return day + "/" + month + "/" + year;
}

std::string time_of_day_text(std::uint32_t hour, std::uint32_t minute, std::uint32_t second, bool clock24) {
    const std::string rest = ":" + two_digits(minute) + ":" + two_digits(second);
    if (clock24) return two_digits(hour) + rest;
    // Hours 0 and 12 both show as 12, and 13 shows as 1. Unlike the 24-hour form, the hour gets no
    // leading zero.
    const std::uint32_t shown = hour % 12 == 0 ? 12 : hour % 12;
    return std::to_string(shown) + rest + " " + std::string(i18n::translate(hour < 12 ? "AM" : "PM"));
}

std::string format_date_time(const Regional& regional, const Date& date, std::uint32_t seconds) {
    // The seconds count from midnight: 49530 splits into 13, 45 and 30, shown as 13:45:30 or
    // 1:45:30 PM.
    return format_date(regional, date) + " " +
           time_of_day_text(seconds / 3600, seconds / 60 % 60, seconds % 60, regional.clock24);
}

Regional effective_regional(const Regional& record) {
    // Without the custom mark the record's other fields are ignored and the system locale decides.
    if (!record.custom) return regional_from_locale();
    Regional r = record;
    // Caps the weekday at 6, the last valid one, since a custom record may hold a larger number.
    r.week_start = std::min<std::uint8_t>(r.week_start, 6);
    return r;
}

namespace {

// Read by every list cell of a time while windows draw; written only when the settings are applied.
struct PublishedRegional {
    std::shared_mutex lock;
    std::optional<Regional> record;
};

PublishedRegional& published() {
    // Process-wide: the one record that the date texts of every window and thread read.
    static PublishedRegional slot;
    return slot;
}

}  // namespace

void publish_regional(const Regional& record) {
    // Resolved before the lock is taken, so that readers don't wait for a locale lookup.
    const Regional effective = effective_regional(record);
    PublishedRegional& slot = published();
    const std::unique_lock hold(slot.lock);
    slot.record = effective;
}

Regional regional_settings() {
    PublishedRegional& slot = published();
    {
        const std::shared_lock hold(slot.lock);
        // The copy is made while the shared lock is still held, so a publish can't change the
        // record halfway through.
        if (slot.record) return *slot.record;
    }
    // Reached only before the first publish. The result is not stored, and the lock is already
    // released during the locale lookup.
    return effective_regional(regional_from_locale());
}

}  // namespace kzo::model
