#pragma once
// The application's side of the helper video settings: what a helper run the core starts goes by, taken
// from the settings snapshot and the command's copy of the connection choices when the run starts.

#include <memory>

#include "engine/task/network_options.hpp"
#include "model/settings.hpp"
#include "tools/runs/run_settings.hpp"

namespace kzo::app {

using tools::cookies_browser_of;
using tools::CookiesBrowser;
using tools::kCookieBrowsers;
using tools::VideoSettings;

VideoSettings video_settings_of(const model::Settings& settings);
// `relay`: the core's (JobState::relay), which a run with a bound adapter goes through.
tools::RunSettings run_settings_of(const model::Settings& settings, const engine::NetworkOptions& network,
                                   std::shared_ptr<tools::HelperRelay> relay);

}  // namespace kzo::app
