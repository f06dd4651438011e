#pragma once
// Reading Set-Cookie lines and cookie dates the way RFC 6265 (section 5) tells a user agent to: lenient about
// attributes, strict about the name-value pair, and never a failure that stops the rest of an answer.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kzo::net {

enum class SameSite { Unset, Strict, Lax, None };

// A Set-Cookie line as sent. Max-Age is kept as given (seconds, may be zero or negative) so the jar can apply
// it against its own clock and let it win over Expires.
struct SetCookie {
    std::string name;
    std::string value;
    std::optional<std::chrono::system_clock::time_point> expires;
    std::optional<std::int64_t> max_age;
    std::optional<std::string> domain;  // lower case, one leading "." removed, never empty
    std::optional<std::string> path;    // only a value that begins with "/"
    bool secure = false;
    bool http_only = false;
    SameSite same_site = SameSite::Unset;
};

// None when the line has no "=" in its first part, an empty name, or a control character in the name or
// value; unknown attributes and unreadable attribute values are skipped.
std::optional<SetCookie> parse_set_cookie(std::string_view line);

// The cookie-date algorithm: tokens in any order, two-digit years mapped to 1970-2069, none for an
// impossible date or a year before 1601.
std::optional<std::chrono::system_clock::time_point> parse_cookie_date(std::string_view text);

}  // namespace kzo::net
