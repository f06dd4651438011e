#pragma once
// The application's side of the helper video settings: the slots live with the video runs in tools; the
// application publishes the settings record into them at each swap of its snapshot.

#include "model/settings.hpp"
#include "tools/runs/video/video_settings.hpp"

namespace kzo::app {

using tools::cookies_browser_of;
using tools::CookiesBrowser;
using tools::kCookieBrowsers;
using tools::publish_cookies_browser;
using tools::publish_sound_language;
using tools::published_cookies_browser;
using tools::published_sound_language;
using tools::published_video_settings;
using tools::video_settings_generation;
using tools::VideoSettings;

// Called at each swap of the settings snapshot.
void publish_video_settings(const model::Settings& settings);

}  // namespace kzo::app
