#pragma once
// The times the list file stores ("Mar 07 14:05:09 2025", local time) as the interface shows them: the
// language's short date and time. A text in another form is shown as it is stored.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include "app/window/base/window_namespace.hpp"

namespace kzo::window {

// Seconds since 1970 of a stored time read as local time, white space around it ignored.
std::optional<std::int64_t> parse_stored_time(std::string_view text);
// The short date and time in the language's form (ICU); `language` empty: the active interface language.
std::string date_text(std::int64_t seconds, std::string_view language = {});
std::string stored_time_text(std::string_view text);

// Many stored times shown one after another (a list column of them): the language's format is looked up
// once, and each hour's local start once, since a column's times share hours. Texts as stored_time_text
// gives them. Owned by one thread, for one pass over a column: a time-zone change shows in the next one.
class StoredTimes {
  public:
    // `language` empty: the active interface language when the first time is shown.
    explicit StoredTimes(std::string_view language = {}) {
        if (!language.empty()) locale_ = std::string(language);
    }
    // stored_time_text(text) appended to `out`.
    void append(std::string& out, std::string_view text);

  private:
    // The seconds of a stored time, and its local minute's key when the hour holding it is 3,600 plain
    // seconds.
    struct Read {
        std::int64_t seconds = 0;
        std::optional<std::int64_t> minute;
    };
    std::optional<Read> read(std::string_view text);
    std::optional<std::string> locale_;
    std::optional<bool> shows_seconds_;
    // Local hour (((year × 16 + month) × 32 + day) × 32 + hour) → its first second, or none when the hour
    // is not 3,600 plain seconds (a time-zone change inside it).
    std::unordered_map<std::int64_t, std::optional<std::int64_t>> hours_;
    // Local minute (hour × 64 + minute) → its text, while the format shows no seconds.
    std::unordered_map<std::int64_t, std::string> minutes_;
};

}  // namespace kzo::window
