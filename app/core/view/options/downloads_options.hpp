#pragma once
// What the Options window's Downloads page shows and stores beside its check boxes: the snooze line of the
// "Download complete" windows with its local time of day, the User-Agent's state line and hover, the
// "Automatic" switch over `user_agent`, and the duplicate-link choices. Window thread; nothing fails.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/core/view/jobs/completion_records.hpp"
#include "app/core/view/options/options_copy.hpp"
#include "engine/net/http/user_agent_lookup.hpp"

namespace kzo::app {

// `duplicate_action` 0 to 3, in the choice list's order (English).
inline constexpr std::array<std::string_view, 4> kDuplicateChoices{
    "Show a dialog and ask what to do.",
    "Add the duplicate with a numbered file name",
    "Add the duplicate and overwrite the existing file",
    "If existing file is complete, show download complete dialog; otherwise resume it.",
};

// A time of day as the regional clock writes it without seconds: "09:05", or "9:05 AM".
std::string clock_text(std::uint32_t hour, std::uint32_t minute, bool clock24);

// "Download complete is snoozed until ..." with the moment's local time of day; none while not snoozed.
std::optional<std::string> snooze_line(const CompleteSnooze& snooze, bool clock24);

// The first line of the User-Agent's hover: still looking, the default browser's name, or none known.
std::string agent_state_line(const std::optional<net::BrowserIdentity>& found);

// "Automatic" ticked empties `user_agent`; unticked puts the default User-Agent there, ready to edit.
void set_automatic_agent(OptionsOpening& open, bool automatic, std::string_view default_agent);

}  // namespace kzo::app
