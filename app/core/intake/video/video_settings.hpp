#pragma once
// The application's side of the helper video settings: what a helper run the core starts goes by, taken
// from the settings snapshot and the command's copy of the connection choices when the run starts.

#include "engine/task/network_options.hpp"
#include "model/settings.hpp"
#include "tools/runs/run_settings.hpp"

namespace kzo::app {

using tools::cookies_browser_of;
using tools::CookiesBrowser;
using tools::kCookieBrowsers;
using tools::VideoSettings;

VideoSettings video_settings_of(const model::Settings& settings);
tools::RunSettings run_settings_of(const model::Settings& settings, const engine::NetworkOptions& network);

}  // namespace kzo::app
