#include "tools/runs/video_settings.hpp"

#include <algorithm>

#include "platform/text/text.hpp"

namespace kzo::tools {

std::optional<CookiesBrowser> cookies_browser_of(std::string_view browser, std::string_view profile) {
    std::string name = platform::to_ascii_lower(platform::trim_unicode_space(browser));
    if (std::find(kCookieBrowsers.begin(), kCookieBrowsers.end(), name) == kCookieBrowsers.end())
        return std::nullopt;
    CookiesBrowser chosen{std::move(name), std::nullopt};
    std::string_view trimmed = platform::trim_unicode_space(profile);
    if (!trimmed.empty()) chosen.profile = std::string(trimmed);
    return chosen;
}

}  // namespace kzo::tools
