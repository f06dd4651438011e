#include "app/window/main/stored_time.hpp"

#include <unicode/udat.h>
#include <unicode/ustring.h>

#include <ctime>
#include <string>

#include "i18n/active_language.hpp"

namespace kzo::ui {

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

std::string date_text(std::int64_t seconds, std::string_view language) {
    const std::string locale(language.empty() ? i18n::active_language_code() : language);
    UDateFormat* format = short_format(locale);
    if (format == nullptr) return {};
    UErrorCode status = U_ZERO_ERROR;
    UChar buffer[128];
    const std::int32_t length =
        udat_format(format, static_cast<UDate>(seconds) * 1000.0, buffer, 128, nullptr, &status);
    if (U_FAILURE(status)) return {};
    char out[512];
    std::int32_t out_length = 0;
    u_strToUTF8(out, sizeof out, &out_length, buffer, length, &status);
    if (U_FAILURE(status)) return {};
    return std::string(out, static_cast<std::size_t>(out_length));
}

std::string stored_time_text(std::string_view text) {
    if (const auto seconds = parse_stored_time(text)) {
        std::string shown = date_text(*seconds);
        if (!shown.empty()) return shown;
    }
    return std::string(text);
}

}  // namespace kzo::ui
