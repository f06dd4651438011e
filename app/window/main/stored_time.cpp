#include "app/window/main/stored_time.hpp"

#include <unicode/udat.h>
#include <unicode/ustring.h>

#include <ctime>
#include <string>

#include "app/window/base/window_namespace.hpp"
#include "i18n/active_language.hpp"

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

// Opening a formatter loads the locale's data: the list formats hundreds of dates a pass, so the last one
// opened is kept for its locale (per thread: a formatter is not for two threads at once).
struct KeptFormat {
    std::string locale;
    UDateFormat* format = nullptr;
    ~KeptFormat() {
        if (format != nullptr) udat_close(format);
    }
};

UDateFormat* short_format(const std::string& locale) {
    // Per thread: a date format is not shared across threads.
    thread_local KeptFormat kept;
    if (kept.format != nullptr && kept.locale == locale) return kept.format;
    UErrorCode status = U_ZERO_ERROR;
    UDateFormat* format =
        udat_open(UDAT_SHORT, UDAT_SHORT, locale.c_str(), nullptr, -1, nullptr, -1, &status);
    if (U_FAILURE(status)) {
        if (format != nullptr) udat_close(format);
        return nullptr;
    }
    if (kept.format != nullptr) udat_close(kept.format);
    kept.format = format;
    kept.locale = locale;
    return format;
}

}  // namespace

namespace {

// Whether the format's pattern has a field finer than the minute (seconds, fractions, milliseconds in the
// day) outside its quoted texts; true when it cannot be read.
bool format_shows_seconds(UDateFormat* format) {
    if (format == nullptr) return true;
    UErrorCode status = U_ZERO_ERROR;
    UChar pattern[256];
    const std::int32_t length = udat_toPattern(format, false, pattern, 256, &status);
    if (U_FAILURE(status) || length >= 256) return true;
    bool quoted = false;
    for (std::int32_t i = 0; i < length; ++i) {
        const UChar c = pattern[i];
        if (c == u'\'') {
            quoted = !quoted;
        } else if (!quoted && (c == u's' || c == u'S' || c == u'A')) {
            return true;
        }
    }
    return false;
}

// date_text's text appended to `out`; false when ICU gave none.
bool append_date_text(std::string& out, std::int64_t seconds, const std::string& locale) {
    UDateFormat* format = short_format(locale);
    if (format == nullptr) return false;
    UErrorCode status = U_ZERO_ERROR;
    UChar buffer[128];
    const std::int32_t length =
        udat_format(format, static_cast<UDate>(seconds) * 1000.0, buffer, 128, nullptr, &status);
    if (U_FAILURE(status)) return false;
    char text[512];
    std::int32_t text_length = 0;
    u_strToUTF8(text, sizeof text, &text_length, buffer, length, &status);
    if (U_FAILURE(status) || text_length == 0) return false;
    out.append(text, static_cast<std::size_t>(text_length));
    return true;
}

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

std::string date_text(std::int64_t seconds, std::string_view language) {
    const std::string locale(language.empty() ? i18n::active_language_code() : language);
    std::string out;
    if (!append_date_text(out, seconds, locale)) return {};
    return out;
}

std::string stored_time_text(std::string_view text) {
    std::string out;
    StoredTimes().append(out, text);
    return out;
}

std::optional<StoredTimes::Read> StoredTimes::read(std::string_view text) {
    const auto f = canonical_fields(text);
    const auto whole_way = [&]() -> std::optional<Read> {
        if (const auto at = parse_stored_time(text)) return Read{*at, std::nullopt};
        return std::nullopt;
    };
    // A leap second, or a time that is not in the stored form, goes the whole way.
    if (!f || f->second > 59 || f->minute > 59 || f->hour > 23 || f->day < 1 || f->day > 31 || f->year < 1900)
        return whole_way();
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
    if (!hour->second) return whole_way();
    return Read{*hour->second + f->minute * 60 + f->second, key * 64 + f->minute};
}

void StoredTimes::append(std::string& out, std::string_view text) {
    if (const auto at = read(text)) {
        if (!locale_) locale_ = std::string(i18n::active_language_code());
        if (!shows_seconds_) shows_seconds_ = format_shows_seconds(short_format(*locale_));
        // Without seconds in the format, the times of one local minute (of an hour with one offset) read
        // the same.
        if (at->minute && !*shows_seconds_) {
            const auto kept = minutes_.find(*at->minute);
            if (kept != minutes_.end()) {
                out += kept->second;
                return;
            }
            std::string shown;
            if (append_date_text(shown, at->seconds, *locale_)) {
                out += shown;
                minutes_.emplace(*at->minute, std::move(shown));
                return;
            }
        } else if (append_date_text(out, at->seconds, *locale_)) {
            return;
        }
    }
    out += text;
}

}  // namespace kzo::window
