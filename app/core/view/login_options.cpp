/*
 * Turns stored site logins into table rows, deletes one by its row number, and maps a place in the
 * browser combo box to the key kept in `video_cookies`.
 */
#include "app/core/view/options.hpp"

#include <algorithm>

namespace kzo::app {

std::vector<std::vector<std::string>> login_rows(const std::vector<model::SiteLogin>& logins) {
    std::vector<std::vector<std::string>> rows;
    rows.reserve(logins.size());
    // Rows keep the list's order, so a row's number is the index remove_site_login expects. The
    // fixed eight asterisks also keep the password's length out of the table.
    for (const model::SiteLogin& l : logins)
        rows.push_back({l.site, l.user, l.password.empty() ? std::string() : std::string(8, '*')});
    return rows;
}

bool remove_site_login(model::Settings& settings, std::optional<std::size_t> row) {
    std::vector<model::SiteLogin>& list = settings.site_logins;
    if (!row || *row >= list.size()) return false;
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(*row));
    return true;
}

std::size_t shown_cookie_browser(std::size_t remembered, const std::vector<std::string>& browsers) {
    if (browsers.empty()) return 0;
    // With three browsers a remembered 5 shows 2. The empty case must return earlier, since 0 - 1
    // would wrap to the largest size_t.
    return std::min(remembered, browsers.size() - 1);
}

void choose_video_cookies(model::Settings& settings, bool from_browser, std::size_t remembered,
                          const std::vector<std::string>& browsers) {
    // An empty browser list counts as "Off", which also keeps the index below in range.
    if (!from_browser || browsers.empty()) {
        settings.video_cookies.clear();
        return;
    }
    settings.video_cookies = browsers[shown_cookie_browser(remembered, browsers)];
}

bool cookie_lock_warning(std::string_view video_cookies) {
    return !video_cookies.empty() && video_cookies != "firefox" && video_cookies != "safari";
}

}  // namespace kzo::app
