#pragma once
// What the Options window's Sites Logins page decides without drawing: the logins list's rows (a password
// shows as eight asterisks, never as itself), removing the chosen login, and the cookies for video sites:
// off, or from the browser shown in the combo box, whose place is kept while cookies are off so that turning
// them on again brings the same browser back; and which note stands under the choice.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/settings.hpp"

namespace kzo::app {

// One row per login in stored order: site, user, and "********" when it has a password, else "".
std::vector<std::vector<std::string>> login_rows(const std::vector<model::SiteLogin>& logins);

// Removes the login at `row` (later ones move up); false when there is none there.
bool remove_site_login(model::Settings& settings, std::optional<std::size_t> row);

// The browser place the combo box shows: `remembered`, cut to the last of `browsers` (0 with none).
std::size_t shown_cookie_browser(std::size_t remembered, const std::vector<std::string>& browsers);

// "From browser:" sets `video_cookies` to the shown browser's key; "Off" empties it.
void choose_video_cookies(model::Settings& settings, bool from_browser, std::size_t remembered,
                          const std::vector<std::string>& browsers);

// True when cookies come from a browser that may lock them: any but Firefox and Safari.
bool cookie_lock_warning(std::string_view video_cookies);

}  // namespace kzo::app
