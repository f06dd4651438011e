#include "app/window/main/stored_time.hpp"

#include <algorithm>
#include <ctime>
#include <string>

#include "app/window/base/window_namespace.hpp"
#include "i18n/size_text.hpp"
#include "model/regional.hpp"

namespace kzo::window {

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
    if (std::sscanf(trimmed.c_str(), "%3s %d %d:%d:%d %d%n", month, &tm.tm_mday, &tm.tm_hour, &tm.tm_min,
                    &tm.tm_sec, &tm.tm_year, &used) != 6 ||
        static_cast<std::size_t>(used) != trimmed.size()) {
        return std::nullopt;
    }
    tm.tm_mon = -1;
    for (int i = 0; i < 12; ++i) {
        if (std::string_view(month) == kMonths[i]) tm.tm_mon = i;
    }
    if (tm.tm_mon < 0 || tm.tm_mday < 1 || tm.tm_mday > 31 || tm.tm_hour > 23 || tm.tm_min > 59 ||
        tm.tm_sec > 60 || tm.tm_year < 1900 || tm.tm_year > 9999) {
        return std::nullopt;
    }
    tm.tm_year -= 1900;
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
    if (at == std::string_view::npos || at % 3 != 0 || !day || !hour || !minute || !second || !year)
        return std::nullopt;
    return StoredFields{*year, static_cast<int>(at / 3), *day, *hour, *minute, *second};
}

std::optional<std::int64_t> local_seconds(const StoredFields& f, int minute, int second) {
    std::tm tm{};
    tm.tm_year = f.year - 1900;
    tm.tm_mon = f.month;
    tm.tm_mday = f.day;
    tm.tm_hour = f.hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    if (t == static_cast<std::time_t>(-1)) return std::nullopt;
    return static_cast<std::int64_t>(t);
}

}  // namespace

std::string date_text(std::int64_t seconds, const model::Regional& regional) {
    const auto at = static_cast<std::time_t>(seconds);
    std::tm tm{};
    if (localtime_r(&at, &tm) == nullptr) return {};
    const model::Date date{tm.tm_year + 1900, static_cast<std::uint32_t>(tm.tm_mon + 1),
                           static_cast<std::uint32_t>(tm.tm_mday)};
    const auto second = static_cast<std::uint32_t>(std::min(tm.tm_sec, 59));
    // English without formats of the user's own reads as stored ("Mar 07 ... 2025"), on the locale's clock.
    if (!regional.custom && i18n::is_english()) {
        static constexpr std::string_view kMonths = "JanFebMarAprMayJunJulAugSepOctNovDec";
        const std::string day = std::to_string(tm.tm_mday);
        return std::string(kMonths.substr(static_cast<std::size_t>(tm.tm_mon) * 3, 3)) + " " +
               (day.size() < 2 ? "0" + day : day) + " " +
               model::time_of_day_text(static_cast<std::uint32_t>(tm.tm_hour),
                                       static_cast<std::uint32_t>(tm.tm_min), second, regional.clock24) +
               " " + std::to_string(tm.tm_year + 1900);
    }
    return model::format_date_time(regional, date,
                                   static_cast<std::uint32_t>(tm.tm_hour * 3600 + tm.tm_min * 60) + second);
}

std::string stored_time_text(std::string_view text) {
    std::string out;
    StoredTimes().append(out, text);
    return out;
}

std::optional<std::int64_t> StoredTimes::read(std::string_view text) {
    const auto f = canonical_fields(text);
    // A leap second, or a time that is not in the stored form, goes the whole way.
    if (!f || f->second > 59 || f->minute > 59 || f->hour > 23 || f->day < 1 || f->day > 31 || f->year < 1900)
        return parse_stored_time(text);
    // mktime reads the zone's file again each time (a stat a call): once an hour here.
    const std::int64_t key =
        ((static_cast<std::int64_t>(f->year) * 16 + f->month) * 32 + f->day) * 32 + f->hour;
    auto hour = hours_.find(key);
    if (hour == hours_.end()) {
        std::optional<std::int64_t> start = local_seconds(*f, 0, 0);
        const std::optional<std::int64_t> last = local_seconds(*f, 59, 59);
        if (!start || !last || *last - *start != 3599) start.reset();
        hour = hours_.emplace(key, start).first;
    }
    if (!hour->second) return parse_stored_time(text);
    return *hour->second + f->minute * 60 + f->second;
}

void StoredTimes::append(std::string& out, std::string_view text) {
    if (const auto at = read(text)) {
        const std::string shown = date_text(*at, regional_);
        if (!shown.empty()) {
            out += shown;
            return;
        }
    }
    out += text;
}

}  // namespace kzo::window
