/*
 * Builds the Downloads page's text lines from values the caller passes in, and switches the
 * User-Agent field between automatic and typed. The functions keep no state; set_automatic_agent
 * is the one that changes its argument.
 */
#include "app/core/view/options/downloads_options.hpp"

#include "app/core/view/scheduler.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"

namespace kzo::app {

namespace {

std::string two_digits(std::uint32_t n) {
    return (n < 10 ? "0" : "") + std::to_string(n);
}

}  // namespace

std::string clock_text(std::uint32_t hour, std::uint32_t minute, bool clock24) {
    if (clock24) return two_digits(hour) + ":" + two_digits(minute);
    // The 12-hour clock has no 0: hour 0 shows as 12 AM, 12 as 12 PM and 13 as 1 PM.
    const std::uint32_t shown = hour % 12 == 0 ? 12 : hour % 12;
    return std::to_string(shown) + ":" + two_digits(minute) + " " +
           std::string(i18n::translate(hour < 12 ? "AM" : "PM"));
}

std::optional<std::string> snooze_line(const CompleteSnooze& snooze, bool clock24) {
    switch (snooze.kind) {
        case CompleteSnooze::Kind::Off:
            return std::nullopt;
        case CompleteSnooze::Kind::UntilRestart:
            return std::string(i18n::translate("Download complete is snoozed until KZO restarts"));
        case CompleteSnooze::Kind::Timed:
            break;
    }
    // The moment's own offset, so a snooze across a change of time shows the clock the user will see.
    const auto local = date_time_cell(snooze.until);
    // A moment with no local time to show gives no line, just as when nothing is snoozed.
    if (!local) return std::nullopt;
    // `seconds` counts from local midnight: 32700 gives hour 9 and, from 545 % 60, minute 5, so
    // "09:05".
    const std::string time = clock_text(local->seconds / 3600, local->seconds / 60 % 60, clock24);
    return i18n::format_named(i18n::translate("Download complete is snoozed until {time}"), {{"time", time}});
}

std::string agent_state_line(const std::optional<net::BrowserIdentity>& found) {
    if (!found) return std::string(i18n::translate("Looking for your default browser..."));
    // An empty name differs from no value: the search has ended without a browser KZO knows.
    if (found->name.empty())
        return std::string(
            i18n::translate("Your default browser isn't one KZO knows: a current Chrome's User-Agent"));
    const std::string label = found->version ? found->name + " " + *found->version : found->name;
    return i18n::format_named(i18n::translate("Your default browser's User-Agent: {browser}"),
                              {{"browser", label}});
}

// Either way the text in `edited` is replaced, so a typed User-Agent is lost on ticking; `at_open`
// stays as it was for the comparison on OK.
void set_automatic_agent(OptionsOpening& open, bool automatic, std::string_view default_agent) {
    open.automatic_agent = automatic;
    open.edited.user_agent = automatic ? std::string() : std::string(default_agent);
}

}  // namespace kzo::app
