/*
 * Turns a Set-Cookie line into a SetCookie and a cookie date into a time point. parse_set_cookie
 * cuts the line at semicolons: a bad first part refuses the whole line, while each later part goes
 * to a small reader whose failure leaves its field as it was. Nothing here keeps state between
 * calls. Whether the domain fits the host, and whether the cookie has expired, is left to the
 * caller.
 */
#include "engine/net/http/cookie_parse.hpp"

#include <array>
#include <limits>

#include "platform/text/text.hpp"

namespace kzo::net {
namespace {

using platform::equal_ignoring_ascii_case;

// RFC 6265 trims only blanks and tabs around names, values and attributes.
std::string_view trim_wsp(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

bool has_control(std::string_view text) {
    for (const char ch : text) {
        // Where char is signed, bytes of 0x80 and above are negative and would count as control
        // characters without this cast.
        const auto c = static_cast<unsigned char>(ch);
        if ((c < 0x20 && c != '\t') || c == 0x7F) return true;
    }
    return false;
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// The colon (0x3A) lies between the ranges on purpose of the format: "08:49:37" stays one token,
// while "06-Nov-1994" falls into three.
bool is_date_delimiter(unsigned char c) {
    return c == 0x09 || (c >= 0x20 && c <= 0x2F) || (c >= 0x3B && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
           (c >= 0x7B && c <= 0x7E);
}

// Reads 1..max_digits digits at the start of `token`; the rest must not start with a digit.
std::optional<int> leading_number(std::string_view& token, std::size_t min_digits, std::size_t max_digits) {
    std::size_t n = 0;
    int value = 0;
    while (n < token.size() && is_digit(token[n])) {
        // One digit too many is a failure, not a place to stop: "1994" read with a limit of 2
        // gives none, so a year is not taken for a day. Text after the digits is allowed, so "6th"
        // reads as 6, and the token is shortened only on success.
        if (n == max_digits) return std::nullopt;
        value = value * 10 + (token[n] - '0');
        ++n;
    }
    if (n < min_digits) return std::nullopt;
    token.remove_prefix(n);
    return value;
}

// Reads three numbers of one or two digits joined by colons, as in "8:05:09"; whatever follows the
// seconds is ignored. Ranges are not checked here, so "99:00:00" is taken as the time and
// parse_cookie_date then refuses the date. The outputs are written only on success.
bool parse_time(std::string_view token, int& h, int& m, int& s) {
    std::array<int, 3> parts{};
    for (std::size_t i = 0; i < 3; ++i) {
        auto value = leading_number(token, 1, 2);
        if (!value) return false;
        parts[i] = *value;
        if (i < 2) {
            if (token.empty() || token.front() != ':') return false;
            token.remove_prefix(1);
        }
    }
    h = parts[0];
    m = parts[1];
    s = parts[2];
    return true;
}

// Only the first three letters count, so both "Nov" and "November" give 11.
std::optional<unsigned> month_of(std::string_view token) {
    static constexpr std::array<std::string_view, 12> kMonths = {"jan", "feb", "mar", "apr", "may", "jun",
                                                                 "jul", "aug", "sep", "oct", "nov", "dec"};
    if (token.size() < 3) return std::nullopt;
    for (std::size_t i = 0; i < kMonths.size(); ++i) {
        if (equal_ignoring_ascii_case(token.substr(0, 3), kMonths[i])) return static_cast<unsigned>(i + 1);
    }
    return std::nullopt;
}

// Accepts an optional minus sign and digits. An empty text, a lone "-" or any other character,
// including "+", gives none.
std::optional<std::int64_t> parse_max_age(std::string_view text) {
    if (text.empty()) return std::nullopt;
    bool negative = false;
    if (text.front() == '-') {
        negative = true;
        text.remove_prefix(1);
        if (text.empty()) return std::nullopt;
    }
    // Saturate: a value past any sensible lifetime must not wrap into the past.
    constexpr std::int64_t kCap = std::numeric_limits<std::int64_t>::max() / 10 - 10;
    std::int64_t value = 0;
    for (const char c : text) {
        if (!is_digit(c)) return std::nullopt;
        // Below the cap, another digit can't overflow. Past it the value stands still, but the
        // remaining characters are still checked, so a long number with a letter at its end is
        // refused. The result can also be negated without overflow.
        if (value < kCap) value = value * 10 + (c - '0');
    }
    return negative ? -value : value;
}

}  // namespace

// Each token fills the first field that is still empty and fits, tried as time, day, month, year.
// In "Sun, 06 Nov 1994 08:49:37 GMT", "Sun" fits nothing, "06" is the day, and "1994" is too long
// for a day and becomes the year; "GMT" is ignored.
std::optional<std::chrono::system_clock::time_point> parse_cookie_date(std::string_view text) {
    std::optional<std::array<int, 3>> time;
    std::optional<int> day;
    std::optional<unsigned> month;
    std::optional<int> year;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && is_date_delimiter(static_cast<unsigned char>(text[i]))) ++i;
        const std::size_t start = i;
        while (i < text.size() && !is_date_delimiter(static_cast<unsigned char>(text[i]))) ++i;
        const std::string_view token = text.substr(start, i - start);
        // Only delimiters at the end of the text leave an empty token, and the loop then ends.
        if (token.empty()) continue;
        int h = 0, m = 0, s = 0;
        if (!time && parse_time(token, h, m, s)) {
            time = std::array<int, 3>{h, m, s};
            continue;
        }
        if (!day) {
            std::string_view rest = token;
            if (auto value = leading_number(rest, 1, 2)) {
                day = *value;
                continue;
            }
        }
        if (!month) {
            if (auto value = month_of(token)) {
                month = *value;
                continue;
            }
        }
        if (!year) {
            std::string_view rest = token;
            if (auto value = leading_number(rest, 2, 4)) {
                year = *value;
                continue;
            }
        }
    }
    if (!time || !day || !month || !year) return std::nullopt;
    int y = *year;
    // 94 becomes 1994 and 37 becomes 2037. A three-digit year stays as it is and fails the 1601
    // limit below.
    if (y >= 70 && y <= 99) y += 1900;
    if (y >= 0 && y <= 69) y += 2000;
    const auto [h, m, s] = *time;
    if (*day < 1 || *day > 31 || y < 1601 || h > 23 || m > 59 || s > 59) return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year{y}, std::chrono::month{*month},
                                           std::chrono::day{static_cast<unsigned>(*day)}};
    // The range check lets 30 February through; this one knows the length of each month.
    if (!date.ok()) return std::nullopt;
    // The clock counts nanoseconds and spans only 1678-2261; "31 Dec 9999" is a common way to say "forever"
    // and anything before 1970 has expired all the same.
    if (y >= 2200) return std::chrono::sys_days{std::chrono::year{2200} / 1 / 1};
    if (y < 1970) return std::chrono::system_clock::time_point{};
    // The time is taken as UTC whatever zone the text names: "10:00:00 EST" gives 10:00 UTC.
    return std::chrono::sys_days{date} + std::chrono::hours{h} + std::chrono::minutes{m} +
           std::chrono::seconds{s};
}

std::optional<SetCookie> parse_set_cookie(std::string_view line) {
    const std::size_t semicolon = line.find(';');
    const std::string_view pair = line.substr(0, semicolon);
    const std::size_t equals = pair.find('=');
    // Without "=" there is no telling name from value, so the line is refused. The first "="
    // splits, and later ones belong to the value.
    if (equals == std::string_view::npos) return std::nullopt;
    SetCookie out;
    const std::string_view name = trim_wsp(pair.substr(0, equals));
    const std::string_view value = trim_wsp(pair.substr(equals + 1));
    if (name.empty() || has_control(name) || has_control(value)) return std::nullopt;
    out.name = std::string(name);
    out.value = std::string(value);

    std::string_view rest =
        semicolon == std::string_view::npos ? std::string_view{} : line.substr(semicolon + 1);
    // Each pass cuts one attribute off the front, so empty parts such as ";;" are passed over with
    // an empty key.
    while (!rest.empty()) {
        const std::size_t next = rest.find(';');
        const std::string_view attribute = rest.substr(0, next);
        rest = next == std::string_view::npos ? std::string_view{} : rest.substr(next + 1);
        const std::size_t eq = attribute.find('=');
        const std::string_view key = trim_wsp(attribute.substr(0, eq));
        const std::string_view arg =
            eq == std::string_view::npos ? std::string_view{} : trim_wsp(attribute.substr(eq + 1));
        // A later attribute of the same name wins, as the RFC's "last attribute" rule says.
        if (equal_ignoring_ascii_case(key, "expires")) {
            // An unreadable value does not clear an earlier good one, so the last readable
            // attribute wins.
            if (auto when = parse_cookie_date(arg)) out.expires = when;
        } else if (equal_ignoring_ascii_case(key, "max-age")) {
            if (auto seconds = parse_max_age(arg)) out.max_age = seconds;
        } else if (equal_ignoring_ascii_case(key, "domain")) {
            std::string_view domain = arg;
            // ".Example.com" becomes "example.com". A lone "." leaves nothing and is ignored as if
            // the attribute were absent.
            if (!domain.empty() && domain.front() == '.') domain.remove_prefix(1);
            if (!domain.empty()) out.domain = platform::to_ascii_lower(domain);
        } else if (equal_ignoring_ascii_case(key, "path")) {
            if (!arg.empty() && arg.front() == '/') out.path = std::string(arg);
        } else if (equal_ignoring_ascii_case(key, "secure")) {
            // The mere name switches this on: "Secure=false" sets it too.
            out.secure = true;
        } else if (equal_ignoring_ascii_case(key, "httponly")) {
            out.http_only = true;
        } else if (equal_ignoring_ascii_case(key, "samesite")) {
            // An unknown value changes nothing, so an earlier SameSite attribute stays in force.
            if (equal_ignoring_ascii_case(arg, "strict"))
                out.same_site = SameSite::Strict;
            else if (equal_ignoring_ascii_case(arg, "lax"))
                out.same_site = SameSite::Lax;
            else if (equal_ignoring_ascii_case(arg, "none"))
                out.same_site = SameSite::None;
        }
    }
    return out;
}

}  // namespace kzo::net
