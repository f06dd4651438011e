#pragma once
// The times the list file stores ("Mar 07 14:05:09 2025", local time) as the interface shows them: in the
// user's regional formats (date order, 12- or 24-hour clock). A text in another form is shown as stored.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "app/window/base/window_namespace.hpp"
#include "model/regional.hpp"

namespace kzo::window {

// Seconds since 1970 of a stored time read as local time, white space around it ignored.
std::optional<std::int64_t> parse_stored_time(std::string_view text);
// The local date and time of `seconds` in the record's formats (in English without formats of the user's
// own: "Mar 07", the time on the record's clock, the year); empty when it is no local date.
std::string date_text(std::int64_t seconds, const model::Regional& regional = model::regional_settings());
std::string stored_time_text(std::string_view text);

// Many stored times shown one after another (a list column of them): each hour's local start is looked up
// once, since a column's times share hours, and the regional formats once for the pass. Texts as
// stored_time_text gives them. Owned by one thread, for one pass over a column: a time-zone or format
// change shows in the next one.
class StoredTimes {
  public:
    explicit StoredTimes(const model::Regional& regional = model::regional_settings())
        : regional_(regional) {}
    // stored_time_text(text) appended to `out`.
    void append(std::string& out, std::string_view text);

  private:
    std::optional<std::int64_t> read(std::string_view text);
    model::Regional regional_;
    // Local hour (((year × 16 + month) × 32 + day) × 32 + hour) → its first second, or none when the hour
    // is not 3,600 plain seconds (a time-zone change inside it).
    std::unordered_map<std::int64_t, std::optional<std::int64_t>> hours_;
};

}  // namespace kzo::window
