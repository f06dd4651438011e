#pragma once
// The times the list file stores ("Mar 07 14:05:09 2025", local time) as the interface shows them: the
// language's short date and time. A text in another form is shown as it is stored.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kzo::ui {

// Seconds since 1970 of a stored time read as local time, white space around it ignored.
std::optional<std::int64_t> parse_stored_time(std::string_view text);
// The short date and time in the language's form (ICU); `language` empty: the active interface language.
std::string date_text(std::int64_t seconds, std::string_view language = {});
std::string stored_time_text(std::string_view text);

}  // namespace kzo::ui
