#pragma once
// The times the list file stores ("Mar 07 14:05:09 2025", local time) as the interface shows them: in the
// user's regional formats (date order, 12- or 24-hour clock). A text in another form is shown as stored.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/window/base/window_namespace.hpp"
#include "model/regional.hpp"

namespace kzo::window {

// Seconds since 1970 of a stored time read as local time, white space around it ignored.
std::optional<std::int64_t> parse_stored_time(std::string_view text);
// The local date and time of `seconds` in the record's formats (in English without formats of the user's
// own: "Mar 07", the time on the record's clock, the year); empty when it is no local date.
std::string date_text(std::int64_t seconds, const model::Regional& regional = model::regional_settings());
std::string stored_time_text(std::string_view text);

// Many stored times shown one after another (a list column of them), the regional formats read once for
// the pass. Texts as stored_time_text gives them: the stored wall time as it is, no zone conversion. Owned by
// one thread, for one pass over a column: a format change shows in the next one.
class StoredTimes {
  public:
    explicit StoredTimes(const model::Regional& regional = model::regional_settings())
        : regional_(regional) {}
    // stored_time_text(text) appended to `out`.
    void append(std::string& out, std::string_view text);

  private:
    model::Regional regional_;
};

}  // namespace kzo::window
