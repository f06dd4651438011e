#pragma once
// The display names of the browsers whose cookies yt-dlp can read for video sites, by the key the settings
// keep ("chrome" -> "Chrome"), for the Options window's cookie choice and the video look-up messages.

#include <string_view>

namespace kzo::app {

// Exact, case-sensitive key; "?" for any other text.
std::string_view cookie_browser_name(std::string_view key);

}  // namespace kzo::app
