/*
 * Builds the record the Options window opens with from the live settings. The settings are copied
 * and cleaned first, and the cleaned copy is kept twice, as the one to edit and as the one to
 * compare with. The field texts, the agent switch and the cookie browser's place are then read
 * from that copy, so they agree with it.
 */
#include "app/core/options/options_opening.hpp"

#include <algorithm>
#include <string>

#include "app/core/options/tool_survey.hpp"
#include "engine/net/http/user_agent.hpp"
#include "engine/plan/host_limits.hpp"
#include "platform/text/text.hpp"

namespace kzo::app {

OptionsOpening options_opening(const model::Settings& live, const std::filesystem::path& general_folder,
                               const std::filesystem::path& default_folder) {
    OptionsOpening o;
    o.edited = live;
    normalise_proxy_host(o.edited);
    if (o.edited.proxy_mode == 3 && !o.edited.proxy_http && !o.edited.proxy_https) {
        o.edited.proxy_http = true;
        o.edited.proxy_https = true;
    }
    // Compared with on OK: what the clean-up changed is not the user's edit.
    o.at_open = o.edited;
    const model::Settings& s = o.edited;
    o.texts = {connections_text(s),
               std::to_string(s.limits_mb),
               std::to_string(s.capture_min_kb),
               std::to_string(s.limits_hours),
               std::to_string(s.remote_port),
               std::to_string(s.test_archives_gb),
               std::to_string(s.grabber_depth)};
    o.default_folder = default_folder.empty() ? general_folder : default_folder;
    o.folder_text = general_folder.string();
    // "/d" becomes "/d/", while "/srv/" keeps its single slash.
    if (!o.folder_text.ends_with('/')) o.folder_text += '/';
    // The old built-in agent counts as none set, as the requests take it.
    const std::string_view agent = platform::trim_unicode_space(s.user_agent);
    o.automatic_agent = agent.empty() || agent == net::kFallbackAgentBrowser;
    o.cookie_browsers = tool_cookie_browsers();
    // A stored key the list lacks gives place 0; video_cookies itself stays as stored, so opening
    // the window changes no choice.
    const auto it = std::ranges::find(o.cookie_browsers, s.video_cookies);
    o.cookie_browser =
        it == o.cookie_browsers.end() ? 0 : static_cast<std::size_t>(it - o.cookie_browsers.begin());
    o.learned = engine::learned_host_limits();
    return o;
}

}  // namespace kzo::app
